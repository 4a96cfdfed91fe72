// Prints the text of PDF pages as pdf.js gives it to its own text layer: the
// items of each page in content order, a line ending after each item that
// pdf.js marks as ending one (hasEOL), and a form feed after each page.
// Usage: node page-text.mjs FILE [FIRST [LAST]] (pages numbered from 1).
import { readFile } from "node:fs/promises";

// pdf.js warns on the console that drawing is unavailable without a canvas;
// only the text is asked for, and standard output carries nothing else.
console.log = (...words) => process.stderr.write(words.join(" ") + "\n");
const { getDocument } = await import("pdfjs-dist/legacy/build/pdf.mjs");

const [file, first, last] = process.argv.slice(2);
if (!file) {
  process.stderr.write("usage: node page-text.mjs FILE [FIRST [LAST]]\n");
  process.exit(2);
}
const data = new Uint8Array(await readFile(file));
const document = await getDocument({ data, verbosity: 0, useSystemFonts: false }).promise;
const from = first ? Number(first) : 1;
const to = last ? Number(last) : first ? from : document.numPages;
for (let number = from; number <= to; ++number) {
  const page = await document.getPage(number);
  const content = await page.getTextContent();
  let text = "";
  for (const item of content.items) {
    if (typeof item.str !== "string") continue;  // marked-content boundaries
    text += item.str;
    if (item.hasEOL) text += "\n";
  }
  process.stdout.write(text + (text.endsWith("\n") ? "" : "\n") + "\f");
}
