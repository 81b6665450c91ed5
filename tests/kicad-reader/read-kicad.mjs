// Reads KiCad symbol libraries with an S-expression reader of its own (kicadts) and prints, per
// library, one JSON line: its symbols, and per symbol its properties and the pins of each unit.
// Exits 1 with the file's name when a library does not parse.
import { readFileSync } from "node:fs"
import { parseKicadSym } from "kicadts"

const unitOf = (name) => {
  const match = /_(\d+)_(\d+)$/.exec(name)
  return match ? { unit: Number(match[1]), style: Number(match[2]) } : { unit: -1, style: -1 }
}

let failed = false
for (const file of process.argv.slice(2)) {
  let library
  try {
    library = parseKicadSym(readFileSync(file, "utf8"))
  } catch (error) {
    console.error(`${file}: ${error.message}`)
    failed = true
    continue
  }
  const symbols = library.symbols.map((symbol) => ({
    name: symbol.libraryId,
    properties: symbol.properties.map((p) => [p.key, p.value]),
    pins: symbol.pins.map((p) => p.numberString),
    units: symbol.subSymbols.map((unit) => ({ ...unitOf(unit.libraryId), pins: unit.pins.map((p) => p.numberString) })),
  }))
  console.log(JSON.stringify({ file, symbols }))
}
process.exit(failed ? 1 : 0)
