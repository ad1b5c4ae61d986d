// Reads every user table of a Jet file with three readers - corvalt-mdb, mdbtools' mdb-json and
// mdb-reader - and reports each value on which they disagree.
//
//   node compare.mjs --tool PATH [--password-stdin] FILE [TABLE...]
//
// Exit 0: the same tables and rows everywhere; 1: differences (listed on stdout); 2: could not run.
// The other readers have known faults (mdb-json drops "" like NULL, prints GUIDs without one hyphen,
// doubles with 16 digits, singles with 6, dates to the second): the comparison allows for exactly
// those and nothing more, so our own output is held to the exact form.
import MDBReader from "mdb-reader";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";

const MAX_REPORTED = 40;

function usage(message) {
  console.error(`compare.mjs: ${message}`);
  console.error("usage: node compare.mjs --tool PATH [--password-stdin] FILE [TABLE...]");
  process.exit(2);
}

const args = process.argv.slice(2);
let tool = null;
let passwordFromStdin = false;
const positional = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--tool") tool = args[++i];
  else if (args[i] === "--password-stdin") passwordFromStdin = true;
  else positional.push(args[i]);
}
if (!tool || positional.length < 1) usage("need --tool and FILE");
const [file, ...onlyTables] = positional;
const password = passwordFromStdin ? readFileSync(0, "utf8").split(/\r?\n/)[0] : null;

const differences = [];
function differ(message) {
  differences.push(message);
}

// --- JSON lines, numbers kept as their text so that no reader's digits get rounded by ours. ----
class Num {
  constructor(text) {
    this.text = text;
  }
}

function parseJsonKeepingNumbers(text) {
  let i = 0;
  const ws = () => {
    while (i < text.length && " \t\r\n".includes(text[i])) ++i;
  };
  const fail = (what) => {
    throw new Error(`${what} at ${i} in ${JSON.stringify(text.slice(0, 200))}`);
  };
  function value() {
    ws();
    const c = text[i];
    if (c === "{") {
      ++i;
      const entries = [];
      ws();
      if (text[i] === "}") {
        ++i;
        return { entries };
      }
      for (;;) {
        ws();
        const key = string();
        ws();
        if (text[i++] !== ":") fail("expected ':'");
        entries.push([key, value()]);
        ws();
        if (text[i] === ",") ++i;
        else if (text[i] === "}") {
          ++i;
          return { entries };
        } else fail("expected ',' or '}'");
      }
    }
    if (c === '"') return string();
    if (text.startsWith("true", i)) return (i += 4), true;
    if (text.startsWith("false", i)) return (i += 5), false;
    if (text.startsWith("null", i)) return (i += 4), null;
    const m = /^-?\d+(\.\d+)?([eE][+-]?\d+)?/.exec(text.slice(i, i + 64));
    if (!m) fail("unexpected character");
    i += m[0].length;
    return new Num(m[0]);
  }
  function string() {
    if (text[i] !== '"') fail("expected a string");
    let end = i + 1;
    while (end < text.length && text[end] !== '"') end += text[end] === "\\" ? 2 : 1;
    if (end >= text.length) fail("unterminated string");
    const s = JSON.parse(text.slice(i, end + 1));
    i = end + 1;
    return s;
  }
  const v = value();
  ws();
  if (i !== text.length) fail("trailing text");
  return v;
}

function parseLines(output, who) {
  const rows = [];
  for (const line of output.split("\n")) {
    if (line.trim() === "") continue;
    try {
      const v = parseJsonKeepingNumbers(line);
      if (!v || !v.entries) throw new Error("not an object");
      rows.push(v.entries);
    } catch (e) {
      differ(`${who} printed a line that is not a JSON object: ${e.message}`);
      return null;
    }
  }
  return rows;
}

// --- running the readers -------------------------------------------------------------------
function run(command, argv, input) {
  const r = spawnSync(command, argv, {
    input: input ?? "",
    maxBuffer: 1 << 30,
    encoding: "utf8",
  });
  if (r.error) usage(`cannot run ${command}: ${r.error.message}`);
  return r;
}

function runTool(argv) {
  const full = password !== null ? ["--password-stdin", ...argv] : argv;
  return run(tool, full, password !== null ? password + "\n" : "");
}

// --- value rules ---------------------------------------------------------------------------
const DATE = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/;
function dateMs(text) {
  const m = DATE.exec(text);
  if (!m) return null;
  return Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
}

// Decimal text without sign noise, leading zeros or trailing fraction zeros.
function canonicalDecimal(text) {
  let s = String(text).trim();
  let negative = false;
  if (s.startsWith("-")) (negative = true), (s = s.slice(1));
  let [whole, fraction = ""] = s.split(".");
  whole = whole.replace(/^0+(?=\d)/, "");
  fraction = fraction.replace(/0+$/, "");
  const body = fraction ? `${whole}.${fraction}` : whole;
  return negative && /[1-9]/.test(body) ? `-${body}` : body;
}

function isText(type) {
  return type === "text" || type === "memo";
}

// Our own output is held to one exact form per type.
function checkOurForm(col, v) {
  if (v === null) return null;
  const num = v instanceof Num;
  const special = v === "NaN" || v === "Infinity" || v === "-Infinity";
  switch (col.type) {
    case "boolean":
      return typeof v === "boolean" ? null : "not true/false";
    case "byte":
    case "integer":
    case "long":
      return num && /^-?\d+$/.test(v.text) ? null : "not a whole JSON number";
    case "float":
    case "double":
      return num || special ? null : "not a JSON number";
    case "datetime":
      return (typeof v === "string" && DATE.test(v)) || num ? null : "not YYYY-MM-DD HH:MM:SS";
    case "text":
    case "memo":
      return typeof v === "string" ? null : "not a string";
    case "binary":
    case "ole":
      return typeof v === "string" && /^([0-9a-f]{2})*$/.test(v) ? null : "not lowercase hex";
    case "currency":
      return typeof v === "string" && /^-?\d+\.\d{4}$/.test(v) ? null : "not a decimal string with 4 decimals";
    case "numeric": {
      const re = col.scale > 0 ? new RegExp(`^-?\\d+\\.\\d{${col.scale}}$`) : /^-?\d+$/;
      return typeof v === "string" && re.test(v) ? null : `not a decimal string with ${col.scale} decimals`;
    }
    case "repid":
      return typeof v === "string" && /^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$/.test(v)
        ? null
        : "not {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    default:
      return `column type ${col.type} is not a Jet 4 type`;
  }
}

function ourNumber(v) {
  return v instanceof Num ? Number(v.text) : Number(v); // "NaN", "Infinity" strings included
}

// True when mdb-reader's value equals ours.
function sameAsReader(col, ours, theirs) {
  if (ours === null || theirs === null) return ours === theirs;
  switch (col.type) {
    case "boolean":
      return ours === theirs;
    case "byte":
    case "integer":
    case "long":
      return ourNumber(ours) === theirs;
    case "float":
      return Object.is(Math.fround(ourNumber(ours)), Math.fround(theirs));
    case "double":
      return Object.is(ourNumber(ours), theirs);
    case "datetime": {
      const ms = typeof ours === "string" ? dateMs(ours) : null;
      // We print whole seconds (cut, not rounded); mdb-reader keeps milliseconds.
      return ms !== null && Math.abs(theirs.getTime() - ms) < 1000;
    }
    case "text":
    case "memo":
      return ours === theirs;
    case "binary":
    case "ole":
      return ours === Buffer.from(theirs).toString("hex");
    case "currency":
    case "numeric":
      return canonicalDecimal(ours) === canonicalDecimal(theirs);
    case "repid":
      return ours === `{${String(theirs).toLowerCase()}}`;
    default:
      return false;
  }
}

function bytesOfBinaryObject(v) {
  if (!v || !v.entries) return null;
  const b = v.entries.find(([k]) => k === "$binary");
  return b ? Buffer.from(b[1], "base64") : null;
}

function cutAtZeroByte(hex) {
  for (let i = 0; i < hex.length; i += 2) if (hex.startsWith("00", i)) return hex.slice(0, i);
  return hex;
}

// True when mdb-json's value equals ours, allowing for its known faults.
function sameAsMdbJson(col, ours, theirs) {
  // mdb-json handles text and binary as C strings: it cuts them at the first zero.
  if (typeof ours === "string" && isText(col.type)) ours = ours.split("\u0000")[0];
  if (typeof ours === "string" && col.type === "binary") ours = cutAtZeroByte(ours);
  // mdb-json leaves a field out for NULL and for an empty value alike.
  if (theirs === undefined) return ours === null || ours === "";
  if (ours === null) return false;
  switch (col.type) {
    case "boolean":
      return theirs instanceof Num && ours === (Number(theirs.text) !== 0);
    case "byte":
    case "integer":
    case "long":
      return theirs instanceof Num && ourNumber(ours) === Number(theirs.text);
    case "float": {
      if (!(theirs instanceof Num)) return false;
      const a = Math.fround(ourNumber(ours));
      return a.toPrecision(6) === Number(theirs.text).toPrecision(6);
    }
    case "double": {
      if (!(theirs instanceof Num)) return false;
      const a = ourNumber(ours);
      let b = Number(theirs.text);
      // 16 digits of the largest doubles read back as infinity.
      if (!Number.isFinite(b) && /e\+308$/.test(theirs.text)) b = Math.sign(b) * Number.MAX_VALUE;
      return a === b || Math.abs(a - b) <= 1e-15 * Math.max(Math.abs(a), Math.abs(b));
    }
    case "datetime": {
      const a = typeof ours === "string" ? dateMs(ours) : null;
      const b = typeof theirs === "string" ? dateMs(theirs) : null;
      return a !== null && b !== null && Math.abs(a - b) <= 1000;
    }
    case "text":
    case "memo":
      return ours === theirs;
    case "binary":
    case "ole": {
      const bytes = bytesOfBinaryObject(theirs);
      return bytes !== null && ours === bytes.toString("hex");
    }
    case "currency":
    case "numeric":
      return theirs instanceof Num && canonicalDecimal(ours) === canonicalDecimal(theirs.text);
    case "repid": {
      const bytes = bytesOfBinaryObject(theirs);
      if (bytes === null) return false;
      const strip = (s) => s.replace(/-/g, "").toLowerCase();
      return strip(ours) === strip(bytes.toString("latin1"));
    }
    default:
      return false;
  }
}

function show(v) {
  if (v === undefined) return "(absent)";
  if (v instanceof Num) return v.text;
  if (v instanceof Date) return v.toISOString();
  if (Buffer.isBuffer(v)) return `<${v.length} bytes ${v.subarray(0, 16).toString("hex")}>`;
  if (v && v.entries) return JSON.stringify(Object.fromEntries(v.entries.map(([k, x]) => [k, show(x)])));
  const s = JSON.stringify(v);
  return s && s.length > 120 ? `${s.slice(0, 117)}...` : s;
}

// --- the comparison ------------------------------------------------------------------------
let reader;
try {
  reader = new MDBReader(readFileSync(file), password !== null ? { password } : undefined);
} catch (e) {
  differ(`mdb-reader cannot open the file: ${e.message}`);
}

const ourTables = runTool(["tables", file]);
if (ourTables.status !== 0) differ(`corvalt-mdb tables exited ${ourTables.status}: ${ourTables.stderr.trim()}`);
const ourNames = ourTables.status === 0 ? ourTables.stdout.split("\n").filter((s) => s !== "") : [];

if (onlyTables.length === 0) {
  const sorted = (names) => [...names].sort().join(", ");
  const mdbTables = run("mdb-tables", ["-1", file]);
  if (mdbTables.status !== 0) differ(`mdb-tables exited ${mdbTables.status}: ${mdbTables.stderr.trim()}`);
  const theirNames = mdbTables.stdout.split("\n").filter((s) => s !== "");
  if (sorted(theirNames) !== sorted(ourNames))
    differ(`table list: ours [${sorted(ourNames)}], mdb-tables [${sorted(theirNames)}]`);
  if (reader) {
    const readerNames = reader.getTableNames();
    if (sorted(readerNames) !== sorted(ourNames))
      differ(`table list: ours [${sorted(ourNames)}], mdb-reader [${sorted(readerNames)}]`);
  }
}

let rowsCompared = 0;
const orderNotes = new Set();

function pairRows(ours, theirs, same) {
  const pair = [];
  let moved = false;
  if (!theirs) return { pair, moved };
  const used = new Array(theirs.length).fill(false);
  const pending = [];
  for (let r = 0; r < ours.length; ++r) {
    if (r < theirs.length && same(ours[r], theirs[r])) (pair[r] = theirs[r]), (used[r] = true);
    else pending.push(r);
  }
  for (const r of pending) {
    const k = theirs.findIndex((t, i) => !used[i] && same(ours[r], t));
    if (k >= 0) (pair[r] = theirs[k]), (used[k] = true), (moved = true);
  }
  return { pair, moved };
}
const tables = onlyTables.length ? onlyTables : ourNames;
for (const table of tables) {
  const where = (row, column) => `${table}${row === undefined ? "" : ` row ${row}`}${column ? ` ${column}` : ""}`;
  let columns = null;
  let readerRows = null;
  if (reader) {
    try {
      const t = reader.getTable(table);
      columns = t.getColumns().map((c) => ({ name: c.name, type: c.type, scale: c.scale ?? 0 }));
      readerRows = t.getData();
    } catch (e) {
      differ(`${where()}: mdb-reader cannot read the table: ${e.message}`);
    }
  }
  const ours = runTool(["export", file, table]);
  if (ours.status !== 0) {
    differ(`${where()}: corvalt-mdb export exited ${ours.status}: ${ours.stderr.trim()}`);
    continue;
  }
  const ourRows = parseLines(ours.stdout, "corvalt-mdb");
  const json = run("mdb-json", ["-T", "%Y-%m-%d %H:%M:%S", "-D", "%Y-%m-%d %H:%M:%S", file, table]);
  if (json.status !== 0) differ(`${where()}: mdb-json exited ${json.status}: ${json.stderr.trim()}`);
  const jsonRows = json.status === 0 ? parseLines(json.stdout, "mdb-json") : null;
  if (!ourRows || !columns) continue;

  const names = columns.map((c) => c.name);
  if (readerRows && readerRows.length !== ourRows.length)
    differ(`${where()}: ${ourRows.length} rows from corvalt-mdb, ${readerRows.length} from mdb-reader`);
  if (jsonRows && jsonRows.length !== ourRows.length)
    differ(`${where()}: ${ourRows.length} rows from corvalt-mdb, ${jsonRows.length} from mdb-json`);

  // Row order is not part of what a table means, and readers walk overflow rows differently: each
  // of our rows is paired with the same-numbered row when that one matches, else with any unpaired
  // row that does.
  const readerMatch = pairRows(ourRows, readerRows, (row, other) =>
    columns.every((col, c) => sameAsReader(col, row[c][1], other[col.name] ?? null)),
  );
  const jsonMaps = jsonRows ? jsonRows.map((r) => new Map(r)) : null;
  const jsonMatch = pairRows(ourRows, jsonMaps, (row, other) =>
    columns.every((col, c) => sameAsMdbJson(col, row[c][1], other.get(col.name))),
  );
  if (readerMatch.moved || jsonMatch.moved) orderNotes.add(table);

  for (let r = 0; r < ourRows.length; ++r) {
    const row = ourRows[r];
    const keys = row.map(([k]) => k);
    if (keys.join("\u0000") !== names.join("\u0000")) {
      differ(`${where(r)}: keys [${keys}] are not the columns in order [${names}]`);
      continue;
    }
    for (let c = 0; c < columns.length; ++c) {
      const form = checkOurForm(columns[c], row[c][1]);
      if (form) differ(`${where(r, columns[c].name)}: corvalt-mdb printed ${show(row[c][1])}: ${form}`);
    }
    // An unpaired row is shown against the same-numbered row of the other reader.
    const readerRow = readerMatch.pair[r] ?? (readerRows && r < readerRows.length ? readerRows[r] : null);
    const jsonRow = jsonMatch.pair[r] ?? (jsonMaps && r < jsonMaps.length ? jsonMaps[r] : null);
    for (let c = 0; c < columns.length; ++c) {
      const col = columns[c];
      const v = row[c][1];
      if (readerRows && readerMatch.pair[r] === undefined && readerRow && !sameAsReader(col, v, readerRow[col.name] ?? null))
        differ(`${where(r, col.name)} (${col.type}): corvalt-mdb ${show(v)}, mdb-reader ${show(readerRow[col.name])}`);
      if (jsonMaps && jsonMatch.pair[r] === undefined && jsonRow && !sameAsMdbJson(col, v, jsonRow.get(col.name)))
        differ(`${where(r, col.name)} (${col.type}): corvalt-mdb ${show(v)}, mdb-json ${show(jsonRow.get(col.name))}`);
    }
    if (readerRows && readerMatch.pair[r] === undefined && !readerRow) differ(`${where(r)}: no such row in mdb-reader`);
    if (jsonMaps && jsonMatch.pair[r] === undefined && !jsonRow) differ(`${where(r)}: no such row in mdb-json`);
    ++rowsCompared;
  }
}

if (differences.length) {
  for (const d of differences.slice(0, MAX_REPORTED)) console.log(d);
  if (differences.length > MAX_REPORTED) console.log(`... and ${differences.length - MAX_REPORTED} more`);
  process.exit(1);
}
const order = orderNotes.size ? ` (row order differs in ${[...orderNotes].join(", ")})` : "";
console.log(`${file}: ${tables.length} tables, ${rowsCompared} rows; corvalt-mdb, mdb-json and mdb-reader agree${order}`);
