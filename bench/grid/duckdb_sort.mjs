// The peer of the "parquet" grid model's sort: DuckDB on one thread orders
// the same column of the same file. First, when FILE does not exist yet, it
// writes it: ROWS rows of one BIGINT column "k" (pseudo-random, about one in
// fifty null) and a VARCHAR column "s". Then it loads the file into a table
// once; every line read from standard input orders "k" once and answers
// with its milliseconds on one line.
//
//   node duckdb_sort.mjs FILE ROWS
import { DuckDBInstance } from '@duckdb/node-api';
import fs from 'node:fs';
import readline from 'node:readline';

const file = process.argv[2];
const rows = Number(process.argv[3] || 10000000);
const quoted = file.replaceAll("'", "''");
const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const con = await instance.connect();
if (!fs.existsSync(file)) {
  await con.run(`COPY (
      SELECT CASE WHEN hash(i) % 50 = 0 THEN NULL ELSE (hash(i * 7 + 3) % 1000000000)::BIGINT END AS k,
             'row ' || i::VARCHAR AS s
      FROM range(${rows}) r(i)
    ) TO '${quoted}' (FORMAT PARQUET)`);
}
await con.run(`CREATE TABLE t AS SELECT k FROM read_parquet('${quoted}')`);
console.log('ready');
for await (const _line of readline.createInterface({ input: process.stdin })) {
  await con.run('DROP TABLE IF EXISTS o');
  const t0 = process.hrtime.bigint();
  // Materialised inside DuckDB so that no result crosses into JavaScript;
  // the row order is kept by the insertion order of the result table.
  await con.run('CREATE TEMP TABLE o AS SELECT k FROM t ORDER BY k NULLS FIRST');
  const t1 = process.hrtime.bigint();
  console.log((Number(t1 - t0) / 1e6).toFixed(3));
}
