// The peer of a grid column filter: DuckDB on one thread counts the rows of
// ROWS that pass the same three conditions on the same BIGINT column
// n = (i * 2654435761) % 1000003. The table is built once; then each input
// line "run" runs the query once and answers its milliseconds, and "count"
// answers the number of matching rows.
//
//   node duckdb_filter.mjs ROWS
import { DuckDBInstance } from '@duckdb/node-api';
import readline from 'node:readline';

const rows = Number(process.argv[2] || 10000000);
const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
const con = await instance.connect();
await con.run(`CREATE TABLE t AS SELECT ((i * 2654435761) % 1000003)::BIGINT AS n FROM range(${rows}) r(i)`);
const query = 'SELECT count(*)::BIGINT AS c FROM t WHERE n > 100000 AND n < 900000 AND n <> 500000';
for await (const line of readline.createInterface({ input: process.stdin })) {
  const t0 = process.hrtime.bigint();
  const reader = await con.runAndReadAll(query);
  const t1 = process.hrtime.bigint();
  if (line.trim() === 'count') console.log(String(reader.getRows()[0][0]));
  else console.log((Number(t1 - t0) / 1e6).toFixed(3));
}
