import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, openPage, rows, calls, storedTree } from './harness.js';

const env = sharedBrowser();

const snippet = (id, name, extra = {}) => ({ id, type: 'snippet', name, description: '', content: `${name} text`, ...extra });
const folder = (id, name, isOpen, children) => ({ id, type: 'folder', name, isOpen, children });

const row = (page, id) => page.locator(`#snippet-list .tree-node[data-id="${id}"]`);
const pushCount = async (page) => (await calls(page, 'update_snippets_state')).length;

test('search keeps a node when it, or one of its direct children, matches by name or description', async () => {
  const nested = JSON.stringify([
    folder('o', 'Outer', true, [folder('i', 'Inner', true, [snippet('d', '/deep', { description: 'x' })])]),
  ]);
  const cases = [
    { filter: 'Market', expected: ['F:Marketing'] },
    { filter: 'persona', expected: ['F:Marketing', '  S:/persona'] },
    { filter: 'EMAIL', expected: ['S:/email'] },
    { filter: 'Atenciosamente', expected: [] },
    { filter: ' ', expected: ['F:Marketing', '  S:/persona', 'S:/email'] },
    // Lower-casing must not follow the locale: Turkish would turn "I" into a dotless "ı".
    { filter: 'EMAIL', locale: 'tr-TR', expected: ['S:/email'] },
    { filter: 'deep', stored: nested, expected: [] },
    { filter: 'inner', stored: nested, expected: ['F:Outer', '  F:Inner'] },
  ];
  const pages = new Map();
  for (const { filter, stored, locale = 'pt-BR', expected } of cases) {
    const key = `${locale} ${stored ?? 'default'}`;
    if (!pages.has(key)) {
      const storage = stored ? { vt_snippets_db: stored } : {};
      pages.set(key, { stored: stored ?? null, ...await openPage(env, { storage, locale }) });
    }
    const { page } = pages.get(key);
    await page.fill('#search-input', filter);
    assert.deepEqual(await rows(page), expected, `filter ${JSON.stringify(filter)} (${key})`);
  }
  for (const { page, context, stored } of pages.values()) {
    // Filtering alone writes and pushes nothing.
    assert.equal(await pushCount(page), 1);
    assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db')), stored);
    await context.close();
  }
});

test('folder clicks toggle the open flag only without a filter, and neither write nor push', async () => {
  const tree = [folder('c', 'Closed', false, [snippet('s', '/hidden')]), snippet('r', '/root')];
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(tree) } });
  const stored = await page.evaluate(() => localStorage.getItem('vt_snippets_db'));
  assert.deepEqual(await rows(page), ['F:Closed', 'S:/root']);

  await page.fill('#search-input', 'hidden');
  assert.deepEqual(await rows(page), ['F:Closed', '  S:/hidden']);
  assert.equal(await page.locator('.folder-icon.open').count(), 1);
  await row(page, 'c').locator('.folder-header').click();
  assert.equal(await row(page, 'c').getAttribute('class'), 'tree-node active');
  await page.fill('#search-input', '');
  assert.deepEqual(await rows(page), ['F:Closed', 'S:/root'], 'the click under a filter kept the flag');

  await row(page, 'c').locator('.folder-header').click();
  assert.deepEqual(await rows(page), ['F:Closed', '  S:/hidden', 'S:/root']);
  await row(page, 'c').locator('.folder-header').click();
  assert.deepEqual(await rows(page), ['F:Closed', 'S:/root']);
  assert.equal(await row(page, 'c').getAttribute('class'), 'tree-node active');
  assert.equal(await page.isVisible('#empty-state'), true);

  assert.equal(await pushCount(page), 1);
  assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db')), stored);
  await context.close();
});

// A: open with a1, a2; B: closed, holding the folder B1; s at the root.
const DND_TREE = [
  folder('A', 'A', true, [snippet('a1', '/a1'), snippet('a2', '/a2')]),
  folder('B', 'B', false, [folder('B1', 'B1', true, [])]),
  snippet('s', '/s'),
];

const DROP_CASES = [
  { label: 'a snippet onto a closed folder lands last inside it and opens it', drag: 's', onto: 'B',
    expected: ['F:A', '  S:/a1', '  S:/a2', 'F:B', '  F:B1', '  S:/s'] },
  { label: 'a node onto its own folder moves to the end of that folder', drag: 'a1', onto: 'A',
    expected: ['F:A', '  S:/a2', '  S:/a1', 'F:B', 'S:/s'] },
  { label: 'a nested node onto the free area moves to the end of the root list', drag: 'a1', onto: 'free',
    expected: ['F:A', '  S:/a2', 'F:B', 'S:/s', 'S:/a1'] },
  { label: 'a folder onto another folder moves its whole subtree one level down', drag: 'A', onto: 'B',
    expected: ['F:B', '  F:B1', '  F:A', '    S:/a1', '    S:/a2', 'S:/s'] },
  { label: 'a folder onto its own row changes nothing', drag: 'A', onto: 'A', refused: true },
  { label: 'a folder onto a folder inside it changes nothing', drag: 'B', onto: 'B1', refused: true, openFirst: 'B' },
  { label: 'a node onto a snippet row changes nothing', drag: 'a1', onto: 's', refused: true },
];

for (const { label, drag, onto, expected, refused, openFirst } of DROP_CASES) {
  test(`drag and drop: ${label}`, async () => {
    const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(DND_TREE) } });
    if (openFirst) await row(page, openFirst).locator('.folder-header').click();
    const draggingSnippet = drag !== 'A' && drag !== 'B';
    // Selecting a folder would also toggle it, so only snippets are selected first.
    if (draggingSnippet) await row(page, drag).locator('> div').click();
    const before = { rows: await rows(page), stored: await page.evaluate(() => localStorage.getItem('vt_snippets_db')) };
    const pushes = await pushCount(page);

    const target = onto === 'free'
      ? { locator: page.locator('#snippet-list'), position: { x: 150, y: 500 } }
      : { locator: row(page, onto).locator('> div'), position: { x: 120, y: 12 } };
    // Start off the drop point, so that a drop on the own row is a drag and not a click.
    await row(page, drag).dragTo(target.locator, { sourcePosition: { x: 20, y: 6 }, targetPosition: target.position });

    if (refused) {
      assert.deepEqual(await rows(page), before.rows);
      assert.equal(await pushCount(page), pushes);
      assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db')), before.stored);
    } else {
      assert.deepEqual(await rows(page), expected);
      assert.equal(await pushCount(page), pushes + 1);
      const storedRows = await page.evaluate(() => {
        const walk = (list, depth) => list.flatMap((n) => [`${'  '.repeat(depth)}${n.type === 'folder' ? 'F' : 'S'}:${n.name}`,
          ...(n.type === 'folder' && n.isOpen ? walk(n.children, depth + 1) : [])]);
        return walk(JSON.parse(localStorage.getItem('vt_snippets_db')), 0);
      });
      assert.deepEqual(storedRows, expected);
      // The selection follows the moved row.
      if (draggingSnippet) assert.equal(await row(page, drag).getAttribute('class'), 'tree-node active');
    }
    assert.equal(await page.locator('.drag-over').count(), 0);
    await context.close();
  });
}

test('a drop with no row drag under way moves nothing, also after a cancelled drag', async () => {
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(DND_TREE) } });
  const dropText = (selector) => page.evaluate((sel) => {
    const data = new DataTransfer();
    data.setData('text/plain', 's');
    const target = document.querySelector(sel);
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, selector);
  const before = await rows(page);

  await dropText('#snippet-list .tree-node[data-id="B"] .folder-header');
  await dropText('#snippet-list');
  // A real row drag that ends without a drop clears the dragged node.
  await page.evaluate(() => {
    const item = document.querySelector('#snippet-list .tree-node[data-id="s"]');
    item.dispatchEvent(new DragEvent('dragstart', { dataTransfer: new DataTransfer(), bubbles: true }));
    item.dispatchEvent(new DragEvent('dragend', { bubbles: true }));
  });
  await dropText('#snippet-list .tree-node[data-id="B"] .folder-header');
  await dropText('#snippet-list');

  assert.deepEqual(await rows(page), before);
  assert.equal(await pushCount(page), 1);
  assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db')), JSON.stringify(DND_TREE));
  await context.close();
});

test('moving into a stored folder without children keeps the members the page does not use', async () => {
  const tree = [
    { id: 'k', type: 'folder', name: 'Bare', isOpen: false, color: 'teal' },
    { id: 'x', type: 'snippet', name: '/x', content: 'X', tags: ['kept'] },
  ];
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(tree) } });
  await row(page, 'x').dragTo(row(page, 'k').locator('.folder-header'));
  assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db')),
    '[{"id":"k","type":"folder","name":"Bare","isOpen":true,"color":"teal",' +
    '"children":[{"id":"x","type":"snippet","name":"/x","content":"X","tags":["kept"]}]}]');
  assert.deepEqual(await rows(page), ['F:Bare', '  S:/x']);
  await context.close();
});

test('names, triggers and descriptions with markup are shown as typed, never run', async () => {
  const tree = [
    folder('m', '<b>Tom & Jerry</b>', true, [
      snippet('t', '<script>window.__ran = 1</script>', { description: '<img src=x onerror="window.__ran = 2">' }),
    ]),
  ];
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(tree) } });
  assert.deepEqual(await rows(page), ['F:<b>Tom & Jerry</b>', '  S:<script>window.__ran = 1</script>']);
  assert.equal(await page.textContent('.snippet-item-desc'), '<img src=x onerror="window.__ran = 2">');
  assert.equal(await page.locator('#snippet-list b, #snippet-list script, #snippet-list img').count(), 0);
  assert.deepEqual(await page.$$eval('#folder-options .select-item', (items) => items.map((i) => i.textContent)),
    ['/ (Raiz)', '<b>Tom & Jerry</b>']);

  await row(page, 't').locator('.snippet-header').click();
  assert.equal(await page.inputValue('#snippet-trigger'), '<script>window.__ran = 1</script>');
  assert.equal(await page.textContent('#selected-folder-name'), '<b>Tom & Jerry</b>');
  assert.equal(await page.evaluate(() => window.__ran), undefined);
  await context.close();
});

test('a long list is drawn a page at a time: scrolling draws more, a new filter starts over', async () => {
  const many = Array.from({ length: 1000 }, (_, i) => snippet(`n${i}`, `/item${i}`));
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(many) } });
  const drawn = () => page.locator('#snippet-list .tree-node').count();
  const first = await drawn();
  assert.ok(first > 20 && first < 1000, `${first} rows drawn`);
  // The scroll bar stands for the whole list from the start.
  const heights = await page.$eval('#snippet-list', (l) => ({ scroll: l.scrollHeight, row: l.querySelector('.tree-node').offsetHeight }));
  assert.ok(heights.scroll > 800 * heights.row, JSON.stringify(heights));

  await page.$eval('#snippet-list', (l) => { l.scrollTop = l.scrollHeight; });
  await page.waitForFunction((n) => document.querySelectorAll('#snippet-list .tree-node').length > n, first);

  // The filter's rows are drawn from the top again; all of a small result is drawn.
  await page.fill('#search-input', '/item99');
  assert.deepEqual(await rows(page), ['S:/item99', 'S:/item990', 'S:/item991', 'S:/item992', 'S:/item993',
    'S:/item994', 'S:/item995', 'S:/item996', 'S:/item997', 'S:/item998', 'S:/item999']);
  assert.equal(await page.locator('#snippet-list .tree-spacer').count(), 0);
  await page.fill('#search-input', '');
  assert.equal(await drawn(), first);

  await context.close();
});

test('stored nodes whose ids are numbers open, highlight, save in place and delete', async () => {
  const tree = [
    { id: 7, type: 'folder', name: 'Numbered', isOpen: true, children: [
      { id: 8, type: 'snippet', name: '/eight', description: '', content: 'eight' },
      { id: 9, type: 'snippet', name: '/nine', description: '', content: 'nine' },
    ] },
  ];
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(tree) } });
  await row(page, '8').locator('.snippet-header').click();
  assert.equal(await page.inputValue('#snippet-content'), 'eight');
  assert.equal(await page.getAttribute('.tree-node.active', 'data-id'), '8');
  assert.equal(await page.textContent('#selected-folder-name'), 'Numbered');
  await page.fill('#snippet-content', 'eight!');
  await page.click('#btn-save');
  assert.deepEqual(await rows(page), ['F:Numbered', '  S:/eight', '  S:/nine'], 'saved in its own folder, it keeps its place');
  assert.equal((await storedTree(page))[0].children[0].content, 'eight!');

  await page.click('#btn-delete');
  await page.click('#btn-modal-confirm');
  assert.deepEqual(await rows(page), ['F:Numbered', '  S:/nine']);
  assert.deepEqual((await storedTree(page))[0].children.map((n) => n.id), [9]);
  await context.close();
});

test('a folder row keeps both icons at 16 by 16 px beside a long name, which is cut', async () => {
  const long = 'Uma pasta com um nome muito comprido que não cabe na coluna da esquerda de jeito nenhum';
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify([folder('L', long, false, [])]) } });
  const header = row(page, 'L').locator('.folder-header');
  const icons = await header.locator('svg').evaluateAll((svgs) => svgs.map((s) => {
    const box = s.getBoundingClientRect();
    return `${box.width}x${box.height}`;
  }));
  assert.deepEqual(icons, ['16x16', '16x16']);
  const name = await header.locator('.folder-name').evaluate((n) => ({ cut: n.scrollWidth > n.clientWidth, inside: n.getBoundingClientRect().right <= n.parentElement.getBoundingClientRect().right }));
  assert.deepEqual(name, { cut: true, inside: true });
  await context.close();
});
