// Writes the example file of the Parquet print mode: one million flights
// with columns of several types, nulls included, in Snappy-compressed row
// groups, by a writer that is not ours (DuckDB, pinned in package.json).
//
//   node make_flights.mjs OUT_FILE
//
// The rows are a pure function of the row number, so every build writes
// the same table.

import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";

const require = createRequire(import.meta.url);
const { DuckDBInstance } = require("@duckdb/node-api");

const out = process.argv[2];
if (!out) {
  console.error("usage: node make_flights.mjs OUT_FILE");
  process.exit(2);
}
fs.mkdirSync(path.dirname(out), { recursive: true });
const partial = `${out}.tmp`;

const AIRPORTS = "['ATL','LAX','ORD','DFW','DEN','JFK','SFO','SEA','LAS','MCO','EWR','CLT','PHX','IAH','MIA','BOS']";
const CARRIERS = "['AA','DL','UA','WN','B6','AS','NK','F9']";

const FLIGHTS = `
  SELECT
    i::BIGINT AS flight_id,
    (DATE '2024-01-01' + (i // 2740)::INTEGER) AS flight_date,
    ${CARRIERS}[1 + i % 8] AS carrier,
    (100 + i * 37 % 8900)::INTEGER AS flight_number,
    ${AIRPORTS}[1 + i % 16] AS origin,
    ${AIRPORTS}[1 + (i * 7 + 3) % 16] AS dest,
    (TIMESTAMP '2024-01-01 05:00:00' + INTERVAL (i * 31) SECOND) AS scheduled_departure,
    i % 23 = 0 AS cancelled,
    CASE WHEN i % 23 = 0 THEN NULL ELSE ((i * 7919) % 241 - 40)::DOUBLE / 2 END AS dep_delay_min,
    CASE WHEN i % 23 = 0 OR i % 31 = 5 THEN NULL ELSE ((i * 104729) % 301 - 60)::REAL / 4 END AS arr_delay_min,
    (150 + (i * 131) % 2600)::INTEGER AS distance_miles,
    CASE WHEN i % 11 = 4 THEN NULL ELSE 'N' || (10000 + i * 17 % 89999)::VARCHAR END AS tail_number,
    CASE WHEN i % 5 = 0 THEN NULL
         ELSE 'Gate ' || ((i % 40) + 1)::VARCHAR || ', terminal ' || chr(65 + (i % 5)::INTEGER) || ', boarding '
              || (20 + i % 25)::VARCHAR || ' minutes before departure' END AS remarks
  FROM range(1000000) r(i)`;

const db = await DuckDBInstance.create(":memory:");
const con = await db.connect();
await con.run(`COPY (${FLIGHTS}) TO '${partial.replaceAll("'", "''")}' (FORMAT parquet, COMPRESSION snappy)`);
fs.renameSync(partial, out);
