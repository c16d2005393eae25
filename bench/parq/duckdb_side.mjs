// The DuckDB side of the Parquet reading benchmark.
//
//   node duckdb_side.mjs make FILE   writes the 10-million-row file (once)
//   node duckdb_side.mjs time FILE   prints the seconds DuckDB takes on one
//                                    thread to materialise the whole file
//   node duckdb_side.mjs copy FILE   prints the seconds DuckDB takes on one
//                                    thread to write the file as CSV to
//                                    /dev/null (the peer of vx -parq-print)
import { createRequire } from "node:module";
import fs from "node:fs";

const require = createRequire(import.meta.url);
const { DuckDBInstance } = require("@duckdb/node-api");
const [mode, file, rowsArg] = process.argv.slice(2);
const rows = Number(rowsArg ?? 10000000);

const db = await DuckDBInstance.create(":memory:");
const con = await db.connect();
if (mode === "make") {
  if (!fs.existsSync(file)) {
    await con.run(`COPY (
      SELECT
        i::INTEGER AS id,
        (i * 2654435761 % 1000003)::BIGINT AS big,
        (i * 0.25 - 1000.5)::DOUBLE AS score,
        CASE WHEN i % 17 = 0 THEN NULL ELSE 'name_' || (i * 7919 % 1000000)::VARCHAR END AS name,
        'category_' || (i % 50)::VARCHAR AS category
      FROM range(${rows}) r(i)) TO '${file}' (FORMAT parquet, COMPRESSION snappy, ROW_GROUP_SIZE 1000000)`);
  }
} else if (mode === "copy") {
  await con.run("SET threads = 1");
  const start = process.hrtime.bigint();
  await con.run(`COPY (SELECT * FROM read_parquet('${file}')) TO '/dev/null' (FORMAT csv)`);
  console.log((Number(process.hrtime.bigint() - start) / 1e9).toFixed(6));
} else {
  await con.run("SET threads = 1");
  const start = process.hrtime.bigint();
  await con.run(`CREATE TABLE t AS SELECT * FROM read_parquet('${file}')`);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(seconds.toFixed(6));
}
