// Times an in-memory GROUP BY over two INTEGER columns (1,000 x 100 distinct
// values, 10 million rows) with 8 threads, for comparison with the pivot
// engine. Prints one JSON line: {"best_ms": ..., "median_ms": ..., "runs": [...]}.
import { DuckDBInstance } from '@duckdb/node-api';

const rows = Number(process.argv[2] || 10000000);
const repeats = Number(process.argv[3] || 5);
const instance = await DuckDBInstance.create(':memory:', { threads: '8' });
const con = await instance.connect();
await con.run(`CREATE TABLE t AS
  SELECT (hash(i) % 1000)::INTEGER AS a,
         (hash(i * 7 + 3) % 100)::INTEGER AS b,
         (hash(i * 13 + 5) % 1000000)::DOUBLE AS v
  FROM range(${rows}) r(i)`);
const runs = [];
for (let k = 0; k < repeats; k++) {
  await con.run('DROP TABLE IF EXISTS g');
  const t0 = process.hrtime.bigint();
  // Materialised inside DuckDB so that no result crosses into JavaScript.
  await con.run('CREATE TEMP TABLE g AS SELECT a, b, sum(v) AS s FROM t GROUP BY a, b');
  const t1 = process.hrtime.bigint();
  runs.push(Number(t1 - t0) / 1e6);
}
const check = await con.runAndReadAll('SELECT count(*) FROM g');
const groups = Number(check.getRows()[0][0]);
const sorted = [...runs].sort((x, y) => x - y);
console.log(JSON.stringify({ best_ms: sorted[0], median_ms: sorted[Math.floor(sorted.length / 2)], groups, runs }));
