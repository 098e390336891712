// xterm.js, headless, as a caller's terminal: feeds it the bytes a caller
// received (a file, UTF-8) and prints every cell of the screen, one line
// each, row after row: foreground, background (-1 the terminal's default,
// -2 a colour outside the palette, else the palette index), flags (1 bold,
// 2 inverse, 4 blink), then the cell's text.
// Usage: node screen.js FILE ROWS COLS
'use strict';
const fs = require('fs');
const { Terminal } = require('@xterm/headless');

const [file, rowsArg, colsArg] = process.argv.slice(2);
const rows = Number(rowsArg);
const cols = Number(colsArg);
if (!file || !(rows > 0) || !(cols > 0)) {
  process.stderr.write('usage: node screen.js FILE ROWS COLS\n');
  process.exit(2);
}

const term = new Terminal({ rows, cols, scrollback: 0, allowProposedApi: true });
term.write(fs.readFileSync(file), () => {
  const buffer = term.buffer.active;
  const cell = buffer.getNullCell();
  const colour = (isDefault, isPalette, value) => (isDefault ? -1 : isPalette ? value : -2);
  const out = [];
  for (let y = 0; y < rows; ++y) {
    const line = buffer.getLine(buffer.baseY + y);
    for (let x = 0; x < cols; ++x) {
      line.getCell(x, cell);
      const fg = colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor());
      const bg = colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor());
      const flags = (cell.isBold() ? 1 : 0) | (cell.isInverse() ? 2 : 0) | (cell.isBlink() ? 4 : 0);
      out.push(`${fg} ${bg} ${flags} ${cell.getChars() || ' '}`);
    }
  }
  process.stdout.write(out.join('\n') + '\n');
});
