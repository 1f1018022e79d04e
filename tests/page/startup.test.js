import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, openPage, rows, calls, lastTable, storedTree, screenshot, eventually, noticeLines,
} from './harness.js';

const env = sharedBrowser();

const DEFAULT_TREE = [
  {
    id: 'f1', type: 'folder', name: 'Marketing', isOpen: true,
    children: [{
      id: '2', type: 'snippet', name: '/persona', description: 'Template de Persona',
      content: '# Persona\n\n**Nome:**\n**Idade:**\n**Dores:**',
    }],
  },
  {
    id: '1', type: 'snippet', name: '/email', description: 'Assinatura de Email Padrão',
    content: 'Atenciosamente,\n\nEquipe Vantrel',
  },
];
const DEFAULT_ROWS = ['F:Marketing', '  S:/persona', 'S:/email'];

const translatedTexts = (page) => page.$$eval('[data-i18n], [data-i18n-placeholder], [data-i18n-title]',
  (elements) => elements.map((element) => {
    if (element.hasAttribute('data-i18n')) return `${element.getAttribute('data-i18n')}=${element.textContent}`;
    if (element.hasAttribute('data-i18n-placeholder')) {
      return `${element.getAttribute('data-i18n-placeholder')}=${element.getAttribute('placeholder')}`;
    }
    return `${element.getAttribute('data-i18n-title')}=${element.getAttribute('title')}`;
  }));

test('first start: default tree, both pushes in order, only the language stored', async () => {
  const { page, context, consoleLines, pageErrors } = await openPage(env);
  assert.deepEqual(await rows(page), DEFAULT_ROWS);
  assert.deepEqual(await calls(page), [
    {
      command: 'update_snippets_state',
      args: { snippets: { '/persona': DEFAULT_TREE[0].children[0].content, '/email': DEFAULT_TREE[1].content } },
    },
    { command: 'update_settings', args: { settings: { dateFormat: 'numeric', timeFormat: '24h' } } },
  ]);
  const stored = await page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
  assert.deepEqual(stored, { vt_language: 'pt-BR' });
  assert.equal(await page.isVisible('#empty-state'), true);
  assert.equal(await page.isVisible('#editor-container'), false);
  assert.deepEqual(consoleLines.filter((l) => l.type === 'error' && !l.text.includes('Failed to load resource')), []);
  assert.deepEqual(pageErrors, []);
  await screenshot(page, 'empty-state');

  // The new-snippet button writes the tree although it does not change it.
  await page.click('#btn-new');
  assert.deepEqual(await storedTree(page), DEFAULT_TREE);
  assert.equal((await calls(page, 'update_snippets_state')).length, 2);
  await context.close();
});

test('the markup carries the Portuguese texts of the tables and starts with every overlay hidden', async () => {
  const context = await env.browser.newContext({ javaScriptEnabled: false });
  await context.route((url) => !url.href.startsWith(env.server.url), (route) => route.abort());
  const bare = await context.newPage();
  await bare.goto(env.server.url);
  const beforeScript = await translatedTexts(bare);
  // 44 elements of the editor, the columns and the dialogs, and the notice's close button.
  assert.equal(beforeScript.length, 45);
  for (const id of ['confirm-modal', 'settings-modal', 'new-folder-modal', 'editor-container', 'folder-options']) {
    assert.equal(await bare.isVisible(`#${id}`), false, id);
  }
  assert.equal(await bare.isVisible('#empty-state'), true);
  assert.equal(await bare.textContent('#selected-folder-name'), '/ (Raiz)');
  await context.close();

  const { page, context: live } = await openPage(env);
  assert.deepEqual(await translatedTexts(page), beforeScript);
  await live.close();
});

// A text that is no tree is kept aside under a second key before the default tree replaces it;
// an empty list, null or nothing holds no library to lose.
const STORED_TREE_CASES = [
  { label: 'text that is not JSON', stored: '[{"id":', logsError: true, keptAside: true },
  { label: 'an empty list', stored: '[]', logsError: false, keptAside: false },
  { label: 'an object', stored: '{"id":"x","type":"folder","name":"X"}', logsError: false, keptAside: true },
  { label: 'null', stored: 'null', logsError: false, keptAside: false },
  { label: 'an empty text', stored: '', logsError: false, keptAside: false },
];
const KEPT_NOTICE = 'A biblioteca salva não pôde ser lida e foi guardada à parte; a biblioteca padrão está sendo mostrada.';

for (const { label, stored, logsError, keptAside } of STORED_TREE_CASES) {
  test(`a stored tree holding ${label} leaves the default tree until the first write`, async () => {
    const { page, context, consoleLines } = await openPage(env, { storage: { vt_snippets_db: stored } });
    assert.deepEqual(await rows(page), DEFAULT_ROWS);
    const errors = consoleLines.filter((l) => l.text.includes('Erro ao carregar snippets do localStorage'));
    assert.equal(errors.length, logsError ? 1 : 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db')), stored);
    assert.deepEqual(await noticeLines(page), keptAside ? [KEPT_NOTICE] : []);
    await page.click('#btn-new');
    assert.deepEqual(await storedTree(page), DEFAULT_TREE);
    assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db_unreadable')), keptAside ? stored : null);
    await context.close();
  });
}

test('an unreadable library is told once, and a later unreadable text replaces the one kept', async () => {
  const first = '[{"id":"lost"';
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: first, vt_snippets_db_unreadable: 'older' } });
  assert.deepEqual(await noticeLines(page), [KEPT_NOTICE]);
  assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db_unreadable')), first);
  // Clicked away; a start that finds the same text again (nothing was written) says nothing.
  await page.click('#page-notice');
  assert.deepEqual(await noticeLines(page), []);
  await page.reload();
  await page.waitForSelector('#snippet-list .tree-node');
  assert.deepEqual(await noticeLines(page), []);

  const second = '{"not":"a list"}';
  await page.evaluate((text) => localStorage.setItem('vt_snippets_db', text), second);
  await page.reload();
  await page.waitForSelector('#snippet-list .tree-node');
  assert.deepEqual(await noticeLines(page), [KEPT_NOTICE]);
  assert.equal(await page.evaluate(() => localStorage.getItem('vt_snippets_db_unreadable')), second);
  await context.close();
});

test('an unreadable library that cannot be kept aside is never overwritten', async () => {
  const unreadable = '[{"id":"only copy"';
  const { page: full, context } = await openPage(env, { storage: { vt_snippets_db: unreadable }, refuseWrites: true });
  const notice = await noticeLines(full);
  assert.ok(notice.includes('A biblioteca salva não pôde ser lida nem guardada à parte: ela fica intacta, e as alterações feitas agora não serão gravadas.'), notice.join(' | '));

  // Even once the store takes writes again, no save of this session replaces the text.
  await full.evaluate(() => { window.__refuseStorage = false; });
  await full.click('#btn-new');
  await full.fill('#snippet-trigger', '/x');
  await full.click('#btn-save');
  assert.notEqual(await full.textContent('#save-status'), 'Salvo com sucesso!');
  assert.equal(await full.evaluate(() => localStorage.getItem('vt_snippets_db')), unreadable);
  await context.close();
});

test('the trigger table walks the whole tree: later duplicates win, empty contents are left out', async () => {
  const tree = [
    {
      id: 'f', type: 'folder', name: 'Closed', isOpen: false,
      children: [
        { id: 'a', type: 'snippet', name: '/dup', description: '', content: 'first' },
        { id: 'b', type: 'snippet', name: '/inside', description: '', content: 'in a closed folder' },
      ],
    },
    { id: 'c', type: 'snippet', name: '/dup', description: '', content: 'second' },
    { id: 'd', type: 'snippet', name: '/empty', description: '', content: '' },
    { id: 'e', type: 'snippet', name: '__proto__', content: 'plain member' },
  ];
  const { page, context } = await openPage(env, { storage: { vt_snippets_db: JSON.stringify(tree) } });
  const [push] = await calls(page, 'update_snippets_state');
  // Compared as sent: a trigger named "__proto__" must be an ordinary member of the JSON.
  assert.equal(JSON.stringify(push.args.snippets),
    '{"/dup":"second","/inside":"in a closed folder","__proto__":"plain member"}');

  // A search that hides rows does not shrink the table.
  await page.fill('#search-input', 'nothing matches this');
  await page.click('#btn-new');
  const pushes = await calls(page, 'update_snippets_state');
  assert.deepEqual(pushes.at(-1).args.snippets, push.args.snippets);
  await context.close();
});

test('outside the desktop shell the page works and each tree push only warns', async () => {
  const { page, context, consoleLines, pageErrors } = await openPage(env, { bridge: false });
  const warnings = () => consoleLines.filter((l) => l.type === 'warning' && l.text.includes('Ponte nativa não detectada'));
  assert.equal(warnings().length, 1);

  await page.click('#btn-new');
  await page.fill('#snippet-trigger', '/solo');
  await page.fill('#snippet-content', 'offline');
  await page.click('#btn-save');
  assert.equal((await storedTree(page)).at(-1).name, '/solo');
  await eventually(() => warnings().length === 3, 'a warning per push');

  // The settings push sends nothing and writes nothing.
  await page.click('#btn-settings');
  await page.click('#btn-settings-close');
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
  assert.equal(warnings().length, 3);
  assert.deepEqual(consoleLines.filter((l) => l.type === 'error' && !l.text.includes('Failed to load resource')), []);
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test('a refused push is logged as an error and changes nothing on the page', async () => {
  const { page, context, consoleLines } = await openPage(env, {
    failCommands: ['update_snippets_state', 'update_settings'],
  });
  const logged = (prefix) => consoleLines.some((l) => l.type === 'error' && l.text.startsWith(prefix) &&
    l.text.includes('refused'));
  await eventually(() => logged('Erro ao sincronizar snippets no backend:') && logged('Erro ao enviar configurações:'),
    'both push errors');
  assert.deepEqual(await rows(page), DEFAULT_ROWS);
  await context.close();
});

test('a web-font service that never answers holds back neither the rows nor the pushes', async () => {
  const { page, context, offsiteRequests } = await openPage(env, { offsite: 'hang' });
  // openPage has seen both pushes; the font's request is still open.
  assert.deepEqual(await rows(page), DEFAULT_ROWS);
  assert.deepEqual((await calls(page)).map((c) => c.command), ['update_snippets_state', 'update_settings']);
  assert.deepEqual(offsiteRequests.map((u) => new URL(u).searchParams.get('family')), ['Inter:wght@400;500;600;700']);
  assert.equal(new URL(offsiteRequests[0]).searchParams.get('display'), 'swap');
  assert.match(await page.$eval('body', (b) => getComputedStyle(b).fontFamily), /^Inter,/);
  await page.click('#snippet-list .snippet-header >> text=/email');
  assert.equal(await page.inputValue('#snippet-trigger'), '/email');
  await context.close();
});

// The pulse as the style sheet's own animation draws it at `time` ms: a running copy on a
// stand-in icon, held there.
const pulseAt = (page, time) => page.evaluate((at) => {
  const icon = document.createElement('div');
  icon.className = 'icon-pulse';
  icon.style.animationPlayState = 'running';
  document.querySelector('.empty-state').append(icon);
  const [animation] = icon.getAnimations();
  animation.pause();
  animation.currentTime = at;
  const { transform, opacity } = getComputedStyle(icon);
  icon.remove();
  return { scale: new DOMMatrix(transform).a, opacity: Number(opacity) };
}, time);
const pulseShown = (page) => page.$eval('#empty-state .icon-pulse', (icon) => {
  const { transform, opacity } = getComputedStyle(icon);
  return { scale: new DOMMatrix(transform).a, opacity: Number(opacity) };
});

test('the empty state pulses in steps of its eased curve, and only while it shows in a focused, visible window', async () => {
  const { page, context } = await openPage(env, { fakeClock: true });
  // Time moves only as the test says.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 100));
  // What is shown every 10 ms over one cycle and a little more.
  const seen = [];
  for (let time = 0; time < 3200; time += 10) {
    seen.push({ time, ...await pulseShown(page) });
    await page.clock.runFor(10);
  }
  const changes = seen.filter((s, i) => i > 0 && s.opacity !== seen[i - 1].opacity);
  const cycle = changes.slice(0, 20);
  // 20 updates a cycle (under 7 a second), each a tenth of the swing: up to the turn and down.
  assert.ok(changes.length >= 20 && changes.length <= 21, `${changes.length} changes`);
  const turn = cycle.findIndex((c) => c.opacity === 1);
  const expected = Array.from({ length: 20 }, (_, k) => {
    const step = (k - turn + 30) % 20;
    return 0.5 + 0.05 * (step <= 10 ? step : 20 - step);
  });
  cycle.forEach((c, k) => {
    assert.ok(Math.abs(c.opacity - expected[k]) < 0.001, `change ${k}: ${c.opacity}, not ${expected[k]}`);
    assert.ok(Math.abs(c.scale - (1 + (c.opacity - 0.5) / 5)) < 0.0005, `change ${k}: scale ${c.scale}`);
  });
  // Each change comes when the style sheet's own curve is there: the turn is at half time.
  for (const c of cycle) {
    const phase = (c.time - cycle[turn].time + 1500 + 3000) % 3000;
    const curve = await pulseAt(page, phase);
    assert.ok(Math.abs(curve.opacity - c.opacity) < 0.015, `${phase} ms: ${c.opacity}, the curve ${curve.opacity}`);
  }

  const still = async (what) => {
    const before = await pulseShown(page);
    await page.clock.runFor(1000);
    assert.deepEqual(await pulseShown(page), before, what);
  };
  const moves = async (what) => {
    const before = await pulseShown(page);
    await page.clock.runFor(700);
    assert.notDeepEqual(await pulseShown(page), before, what);
  };
  const setVisibility = (state) => page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { value, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
  const windowEvent = (type) => page.evaluate((name) => window.dispatchEvent(new FocusEvent(name)), type);

  await windowEvent('blur');
  await still('unfocused');
  // Focus moving between the page's own fields is no change of the window's focus.
  await page.focus('#search-input');
  await still('unfocused, a field focused');
  await windowEvent('focus');
  await moves('focused again');
  await setVisibility('hidden');
  await still('hidden');
  await windowEvent('blur');
  await setVisibility('visible');
  await still('shown again but still unfocused');
  await windowEvent('focus');
  await moves('focused and visible');

  // With a snippet open no timer runs; back on the empty state the pulse goes on.
  await page.click('#snippet-list .snippet-header >> text=/email');
  assert.equal(await page.evaluate(() => document.querySelector('.icon-pulse').getAnimations().length), 0);
  await page.click('#snippet-list .folder-header');
  await moves('a folder selected: the empty state again');
  await context.close();
});

test('folders nested 5,000 deep are drawn, walked, saved and pushed', async () => {
  const DEPTH = 5000;
  // Built as text, the way it is stored.
  let stored = '[{"id":"deep","type":"snippet","name":"/deep","description":"","content":"at the bottom"}]';
  for (let d = DEPTH - 1; d >= 0; d -= 1) stored = `[{"id":"f${d}","type":"folder","name":"Pasta ${d}","isOpen":true,"children":${stored}}]`;

  const { page, context, pageErrors } = await openPage(env, { storage: { vt_snippets_db: stored } });
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(await lastTable(page), { '/deep': 'at the bottom' });
  assert.equal(await page.locator('#folder-options .select-item').count(), DEPTH + 1);
  // Rows are drawn a page at a time as the list scrolls.
  await page.evaluate(async () => {
    const list = document.getElementById('snippet-list');
    while (!list.querySelector('[data-id="deep"]')) {
      list.scrollTop = list.scrollHeight;
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  });
  assert.equal(await page.locator('#snippet-list .tree-node').count(), DEPTH + 1);

  await page.locator('#snippet-list .tree-node[data-id="deep"] .snippet-header').click();
  assert.equal(await page.textContent('#selected-folder-name'), `Pasta ${DEPTH - 1}`);
  await page.fill('#snippet-content', 'changed');
  await page.click('#btn-save');
  assert.equal(await page.textContent('#save-status'), 'Salvo com sucesso!');
  assert.equal((await lastTable(page))['/deep'], 'changed');
  const savedDepth = await page.evaluate(() => localStorage.getItem('vt_snippets_db').split('"children"').length - 1);
  assert.equal(savedDepth, DEPTH);
  assert.deepEqual(pageErrors, []);
  await context.close();
});

test('when drawing the list fails, the start still binds what it can and makes both pushes', async () => {
  const context = await env.browser.newContext({ locale: 'pt-BR' });
  await context.route((url) => !url.href.startsWith(env.server.url), (route) => route.abort());
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error));
  await page.addInitScript(() => {
    window.__calls = [];
    window.vantrelInvoke = (command, args) => {
      window.__calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      return Promise.resolve(null);
    };
    // Any row put into the list fails, as a browser out of resources would.
    HTMLUListElement.prototype.insertBefore = () => { throw new RangeError('Maximum call stack size exceeded'); };
  });
  await page.goto(env.server.url, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__calls.length === 2);
  assert.deepEqual((await calls(page)).map((c) => c.command), ['update_snippets_state', 'update_settings']);
  assert.deepEqual(Object.keys((await calls(page))[0].args.snippets), ['/persona', '/email']);
  assert.deepEqual(pageErrors, []);
  await page.click('#btn-settings');
  assert.equal(await page.isVisible('#settings-modal'), true);
  await context.close();
});
