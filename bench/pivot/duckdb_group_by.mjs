// Times an in-memory GROUP BY over two INTEGER columns (1,000 x 100 distinct
// values, 10 million rows) with 8 threads, for comparison with the pivot
// engine. The table is built once; then every line read from standard input
// runs the query once and answers with its milliseconds on one line, so the
// caller can interleave its own runs with these.
import { DuckDBInstance } from '@duckdb/node-api';
import readline from 'node:readline';

const rows = Number(process.argv[2] || 10000000);
const instance = await DuckDBInstance.create(':memory:', { threads: '8' });
const con = await instance.connect();
await con.run(`CREATE TABLE t AS
  SELECT (hash(i) % 1000)::INTEGER AS a,
         (hash(i * 7 + 3) % 100)::INTEGER AS b,
         (hash(i * 13 + 5) % 1000000)::DOUBLE AS v
  FROM range(${rows}) r(i)`);
for await (const _line of readline.createInterface({ input: process.stdin })) {
  await con.run('DROP TABLE IF EXISTS g');
  const t0 = process.hrtime.bigint();
  // Materialised inside DuckDB so that no result crosses into JavaScript.
  await con.run('CREATE TEMP TABLE g AS SELECT a, b, sum(v) AS s FROM t GROUP BY a, b');
  const t1 = process.hrtime.bigint();
  console.log((Number(t1 - t0) / 1e6).toFixed(3));
}
