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

// 5,000 rows of all three row kinds: 50 open folders of 99 snippets, every third snippet
// without a description (a shorter row).
const BIG_LIBRARY = JSON.stringify(Array.from({ length: 50 }, (_, f) => folder(`f${f}`, `Pasta ${f}`, true,
  Array.from({ length: 99 }, (__, i) => snippet(`s${f * 99 + i}`, `/item${f * 99 + i}`,
    { description: i % 3 === 0 ? '' : `desc ${f * 99 + i}` })))));
const openBig = () => openPage(env, { storage: { vt_snippets_db: BIG_LIBRARY } });

// Where a row is in the list's content, and what the list shows at a height of its view.
const rowTop = (page, id) => page.$eval('#snippet-list', (list, wanted) => {
  const item = list.querySelector(`.tree-node[data-id="${wanted}"]`);
  return item ? item.getBoundingClientRect().top - list.getBoundingClientRect().top + list.scrollTop : null;
}, id);
const rowAt = (page, y) => page.$eval('#snippet-list', (list, down) => {
  const box = list.getBoundingClientRect();
  return document.elementFromPoint(box.left + 60, box.top + down)?.closest('.tree-node')?.dataset.id ?? null;
}, y);
const scrollListTo = async (page, top) => {
  await page.$eval('#snippet-list', (list, to) => { list.scrollTop = to; }, top);
  // The scroll event draws what the view needs; give it a frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
};

test('with 5,000 rows the list is as tall as all of them from the start, and rows keep their places', async () => {
  // The places every row has once all are drawn, measured on the page.
  const reference = await openBig();
  await scrollListTo(reference.page, 1e7);
  for (let i = 0; i < 20 && await reference.page.locator('.tree-spacer').count() > 0; i += 1) {
    await scrollListTo(reference.page, 1e7);
  }
  assert.equal(await reference.page.locator('#snippet-list .tree-node').count(), 5000);
  const full = await reference.page.$eval('#snippet-list', (l) => l.scrollHeight);
  const places = {};
  for (const id of ['f0', 's1', 's3', 'f20', 's2500', 's2501', 's4949']) places[id] = await rowTop(reference.page, id);
  await reference.context.close();

  const { page, context } = await openBig();
  const drawnAtStart = await page.locator('#snippet-list .tree-node').count();
  assert.ok(drawnAtStart < 1000, `${drawnAtStart} rows drawn at start`);
  assert.equal(await page.$eval('#snippet-list', (l) => l.scrollHeight), full);
  assert.equal(await rowTop(page, 's1'), places.s1);

  // A jump on the scroll bar, then a click at the top of the view: it opens the row drawn there.
  await scrollListTo(page, places.s2500);
  assert.equal(await rowTop(page, 's2500'), places.s2500);
  assert.equal(await rowTop(page, 'f20'), places.f20);
  assert.equal(await rowAt(page, 10), 's2500');
  await page.mouse.click(...await page.$eval('#snippet-list', (l) => {
    const box = l.getBoundingClientRect();
    return [box.left + 60, box.top + 10];
  }));
  assert.equal(await page.inputValue('#snippet-trigger'), '/item2500');

  // The first scroll to the end reaches the last row, and the height never changed.
  await scrollListTo(page, 1e7);
  const end = await page.$eval('#snippet-list', (l) => ({ top: l.scrollTop, view: l.clientHeight, height: l.scrollHeight }));
  assert.equal(end.height, full);
  assert.equal(end.top + end.view, full);
  assert.equal(await rowTop(page, 's4949'), places.s4949);
  await context.close();
});

test('a new filter shows its first matches where the user looks, however far the list was scrolled', async () => {
  const { page, context } = await openBig();
  const pitch = (await rowTop(page, 's2')) - (await rowTop(page, 's1'));
  for (const at of [1200, 2000, 2500]) {
    for (const filter of ['/item1', 'desc']) {
      await page.fill('#search-input', '');
      await scrollListTo(page, at * pitch);
      assert.ok(await rowAt(page, 10) !== null, `row ${at} drawn`);
      await page.fill('#search-input', filter);
      const label = `${filter} from row ${at}`;
      assert.equal(await page.$eval('#snippet-list', (l) => l.scrollTop), 0, label);
      // The first match is at the top of the view, and the view is full of matches.
      assert.equal(await rowAt(page, 10), 'f0', label);
      const shown = await page.$eval('#snippet-list', (l) => l.clientHeight);
      assert.ok(await rowAt(page, shown - 20) !== null, label);
    }
  }
  await context.close();
});

test('a drop over rows not drawn yet moves nothing; scrolled to during the drag, it lands on the row there', async () => {
  const { page, context } = await openBig();
  const pushes = await pushCount(page);
  const stored = await page.evaluate(() => localStorage.getItem('vt_snippets_db'));

  // Straight onto the spacer (rows that a scroll has not drawn yet).
  await page.evaluate(() => {
    const item = document.querySelector('#snippet-list .tree-node[data-id="s1"]');
    const data = new DataTransfer();
    item.dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true }));
    const spacer = document.querySelector('#snippet-list .tree-spacer');
    const over = new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true });
    spacer.dispatchEvent(over);
    window.__spacerAccepts = over.defaultPrevented;
    spacer.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  assert.equal(await page.evaluate(() => window.__spacerAccepts), false);
  assert.equal(await pushCount(page), pushes);
  assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db')), stored);

  // A real drag, the list scrolled far down meanwhile: the drop goes to the row under the pointer.
  const pitch = (await rowTop(page, 's2')) - (await rowTop(page, 's1'));
  const dragRow = async (id, scrollTo, kind) => {
    const from = await page.locator(`#snippet-list .tree-node[data-id="${id}"] > div`).boundingBox();
    await page.mouse.move(from.x + 20, from.y + 6);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + 30, { steps: 4 });
    await scrollListTo(page, scrollTo);
    // The first row of that kind below the middle of the view, scrolled to the middle.
    const onto = await page.$eval('#snippet-list', (list, header) => {
      const box = list.getBoundingClientRect();
      const middle = box.top + box.height / 2;
      const found = [...list.querySelectorAll(header)].find((h) => h.getBoundingClientRect().top > middle);
      list.scrollTop += found.getBoundingClientRect().top - middle;
      const place = found.getBoundingClientRect();
      return { id: found.dataset.id, x: place.left + 100, y: place.top + place.height / 2 };
    }, kind === 'folder' ? '.folder-header' : '.snippet-header');
    await page.mouse.move(onto.x, onto.y, { steps: 4 });
    await page.mouse.up();
    return onto.id;
  };
  await dragRow('s1', 3000 * pitch, 'snippet');
  assert.equal(await pushCount(page), pushes);
  assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db')), stored);
  await scrollListTo(page, 0);
  const folderId = await dragRow('s1', 4000 * pitch, 'folder');
  assert.equal(await pushCount(page), pushes + 1);
  const tree = JSON.parse(await page.evaluate(() => localStorage.getItem('vt_snippets_db')));
  assert.ok(Number(folderId.slice(1)) > 30, folderId);
  assert.equal(tree.find((f) => f.id === folderId).children.at(-1).id, 's1');
  assert.equal(tree.length, 50);
  await context.close();
});

test('rows are tree items that tell their level, selection and, for folders, whether they are open', async () => {
  const tree = [folder('c', 'Closed', false, [snippet('s', '/hidden')]), folder('o', 'Open', true, [snippet('r', '/inside')])];
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(tree) } });
  const states = () => page.$$eval('#snippet-list [role="treeitem"]', (items) => items.map((i) =>
    [i.dataset.id, i.getAttribute('aria-level'), i.getAttribute('aria-selected'), i.getAttribute('aria-expanded')]));
  assert.deepEqual(await states(), [['c', '1', 'false', 'false'], ['o', '1', 'false', 'true'], ['r', '2', 'false', null]]);
  await row(page, 'r').locator('.snippet-header').click();
  await row(page, 'c').locator('.folder-header').click();
  assert.deepEqual(await states(), [['c', '1', 'true', 'true'], ['s', '2', 'false', null], ['o', '1', 'false', 'true'],
    ['r', '2', 'false', null]]);
  assert.equal(await page.getByRole('treeitem', { selected: true }).count(), 1);
  assert.equal(await page.getByRole('tree').getByRole('treeitem', { expanded: false }).count(), 0);
  await context.close();
});
