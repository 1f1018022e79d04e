// Benchmark of the snippet manager page on a large library: 2,000 snippets in 100 folders.
// Reports the median time of one search keystroke (input event to laid-out list) and of one
// save (click on the save button to laid-out list), against the 16 ms frame budget.
//
// Needs the page tests' dependencies: (cd tests/page && npm ci), then
//   node bench/page/search-and-save.mjs [rounds]
import { startServer, launchBrowser, openPage } from '../../tests/page/harness.js';

const FOLDERS = 100;
const PER_FOLDER = 20;
const FRAME_BUDGET_MS = 16;
const rounds = Number(process.argv[2] ?? 5);

function libraryTree() {
  const tree = [];
  for (let f = 0; f < FOLDERS; f += 1) {
    const children = [];
    for (let s = 0; s < PER_FOLDER; s += 1) {
      children.push({
        id: `s${f}-${s}`,
        type: 'snippet',
        name: `/pasta${f}-item${s}`,
        description: `Resposta padrão número ${s} da pasta ${f}`,
        content: `Olá {{cursor}},\n\nTexto de exemplo ${f}.${s} com data {{date}}.\n\nAtenciosamente,\nEquipe`,
      });
    }
    tree.push({ id: `f${f}`, type: 'folder', name: `Pasta ${f}`, isOpen: true, children });
  }
  return tree;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const server = await startServer();
const browser = await launchBrowser();
try {
  const { page } = await openPage({ browser, server }, { storage: { vt_snippets_db: JSON.stringify(libraryTree()) } });
  const rowCount = await page.locator('#snippet-list .tree-node').count();

  // Typed one character at a time and erased again, so every filter length is measured,
  // the empty filter (every row drawn) included.
  const keystrokes = await page.evaluate((repeat) => {
    const input = document.getElementById('search-input');
    const list = document.getElementById('snippet-list');
    const query = '/pasta42-item7';
    const texts = [];
    for (let i = 1; i <= query.length; i += 1) texts.push(query.slice(0, i));
    for (let i = query.length - 1; i >= 0; i -= 1) texts.push(query.slice(0, i));
    const times = [];
    for (let r = 0; r < repeat; r += 1) {
      for (const text of texts) {
        input.value = text;
        const start = performance.now();
        input.dispatchEvent(new Event('input', { bubbles: true }));
        list.getBoundingClientRect();
        document.body.offsetHeight; // force style and layout of the new rows
        times.push(performance.now() - start);
      }
    }
    return times;
  }, rounds);

  await page.click('#snippet-list .tree-node[data-id="s50-10"] .snippet-header');
  const saves = await page.evaluate((repeat) => {
    const content = document.getElementById('snippet-content');
    const save = document.getElementById('btn-save');
    const times = [];
    for (let r = 0; r < repeat * 10; r += 1) {
      content.value = `Conteúdo revisto ${r} {{date}}`;
      content.dispatchEvent(new Event('input', { bubbles: true }));
      const start = performance.now();
      save.click();
      document.body.offsetHeight;
      times.push(performance.now() - start);
    }
    return times;
  }, rounds);

  const report = (label, times) => {
    const med = median(times);
    console.log(`${label}: median ${med.toFixed(2)} ms, p90 ${percentile(times, 0.9).toFixed(2)} ms over ${times.length} runs;` +
      ` ratio to ${FRAME_BUDGET_MS} ms budget ${(med / FRAME_BUDGET_MS).toFixed(2)}`);
  };
  console.log(`library: ${FOLDERS * PER_FOLDER} snippets in ${FOLDERS} folders, ${rowCount} rows drawn`);
  report('search keystroke', keystrokes);
  report('save', saves);
} finally {
  await browser.close();
  await server.close();
}
