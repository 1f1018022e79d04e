// Benchmark of the snippet manager page on large libraries: 2,000 snippets in 100 folders, and
// 5,000 snippets in one folder. Reports median, p90 and worst of one search keystroke (input
// event to laid-out list) over a filter typed and erased one character at a time, and of one
// save (click on the save button to laid-out list). Goals: worst keystroke under 16 ms at
// 2,000 snippets and under 50 ms at 5,000 in one folder; save median under 16 ms at 2,000.
//
// Needs the page tests' dependencies: (cd tests/page && npm ci), then
//   node bench/page/search-and-save.mjs [rounds]
import { startServer, launchBrowser, openPage } from '../../tests/page/harness.js';

const rounds = Number(process.argv[2] ?? 5);

const snippet = (id, name, s, f) => ({
  id,
  type: 'snippet',
  name,
  description: `Resposta padrão número ${s} da pasta ${f}`,
  content: `Olá {{cursor}},\n\nTexto de exemplo ${f}.${s} com data {{date}}.\n\nAtenciosamente,\nEquipe`,
});

function foldersTree(folders, perFolder) {
  const tree = [];
  for (let f = 0; f < folders; f += 1) {
    const children = [];
    for (let s = 0; s < perFolder; s += 1) children.push(snippet(`s${f}-${s}`, `/pasta${f}-item${s}`, s, f));
    tree.push({ id: `f${f}`, type: 'folder', name: `Pasta ${f}`, isOpen: true, children });
  }
  return tree;
}

const LIBRARIES = [
  { label: '2000 snippets in 100 folders', tree: foldersTree(100, 20), query: '/pasta42-item7', open: 's2-5',
    keystrokeGoal: 16, saveGoal: 16 },
  { label: '5000 snippets in one folder', tree: foldersTree(1, 5000), query: '/pasta0-item4217', open: 's0-40',
    keystrokeGoal: 50 },
];

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => {
  const s = sorted(values);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const percentile = (values, p) => sorted(values)[Math.min(values.length - 1, Math.floor(values.length * p))];

function report(label, times, goal, goalOf) {
  const worst = Math.max(...times);
  const figures = { median: median(times), p90: percentile(times, 0.9), worst };
  const goalText = goal === undefined ? '' : `; goal: ${goalOf} under ${goal} ms (${figures[goalOf] < goal ? 'met' : 'missed'})`;
  console.log(`  ${label}: median ${figures.median.toFixed(2)} ms, p90 ${figures.p90.toFixed(2)} ms, ` +
    `worst ${worst.toFixed(2)} ms over ${times.length} runs${goalText}`);
}

const server = await startServer();
const browser = await launchBrowser();
try {
  for (const library of LIBRARIES) {
    const { page, context } = await openPage({ browser, server }, { storage: { vt_snippets_db: JSON.stringify(library.tree) } });
    const rowCount = await page.locator('#snippet-list .tree-node').count();

    // Typed one character at a time and erased again, so every filter length is measured,
    // the empty filter (every row drawn) included.
    const keystrokes = await page.evaluate(({ repeat, query }) => {
      const input = document.getElementById('search-input');
      const list = document.getElementById('snippet-list');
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
    }, { repeat: rounds, query: library.query });

    await page.click(`#snippet-list .tree-node[data-id="${library.open}"] .snippet-header`);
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

    console.log(`library: ${library.label}, ${rowCount} rows drawn`);
    report('search keystroke', keystrokes, library.keystrokeGoal, 'worst');
    report('save', saves, library.saveGoal, 'median');
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
