import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, openPage, rows, calls, lastTable, storedTree, screenshot, noticeLines,
} from './harness.js';

const env = sharedBrowser();

const row = (page, label) => page.locator('#snippet-list .tree-node', { hasText: label }).locator('> div');
const status = (page) => page.$eval('#save-status', (e) => ({ text: e.textContent, colour: e.style.color }));
const optionLabels = (page) => page.$$eval('#folder-options .select-item', (items) => items.map((i) => i.textContent));
const pushCount = async (page) => (await calls(page, 'update_snippets_state')).length;
const folderNode = (id, name, children) => ({ id, type: 'folder', name, isOpen: true, children });

test('a new snippet goes to the current folder, stored trimmed while the fields keep what was typed', async () => {
  const { page, context } = await openPage(env);
  await row(page, 'Marketing').click(); // current folder; the click also closes it
  await page.click('#btn-new');
  assert.equal(await page.textContent('#selected-folder-name'), 'Marketing');
  assert.equal(await page.isVisible('#btn-delete'), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'snippet-trigger');
  assert.equal(await page.locator('.tree-node.active').count(), 0);

  await page.fill('#snippet-trigger', '  /novo\u00a0 ');
  await page.fill('#snippet-desc', ' Desc ');
  await page.fill('#snippet-content', '\tlinha 1\n\n');
  await page.click('#btn-save');

  const saved = (await storedTree(page))[0].children.at(-1);
  assert.deepEqual(Object.keys(saved), ['id', 'type', 'name', 'description', 'content']);
  assert.match(saved.id, /^\d{13}$/);
  assert.deepEqual({ ...saved, id: 'x' }, { id: 'x', type: 'snippet', name: '/novo', description: 'Desc', content: 'linha 1' });
  assert.equal(await page.inputValue('#snippet-trigger'), '  /novo\u00a0 ');
  assert.deepEqual(await status(page), { text: 'Salvo com sucesso!', colour: 'var(--primary)' });
  assert.equal(await page.isVisible('#btn-delete'), true);
  assert.equal((await lastTable(page))['/novo'], 'linha 1');
  // Appending leaves the folder closed, so the new row is out of sight.
  assert.deepEqual(await rows(page), ['F:Marketing', 'S:/email']);

  // After a snippet row there is no current folder: the next one starts in the root.
  await row(page, '/email').click();
  await page.click('#btn-new');
  assert.equal(await page.textContent('#selected-folder-name'), '/ (Raiz)');
  await page.fill('#snippet-trigger', '/raiz');
  await page.click('#btn-save');
  assert.deepEqual(await rows(page), ['F:Marketing', 'S:/email', 'S:/raiz']);
  assert.equal(await page.getAttribute('.tree-node.active', 'data-id'), (await storedTree(page)).at(-1).id);
  await context.close();
});

test('a blank trigger is refused; each status message is cleared 3 s after it was shown', async () => {
  const { page, context } = await openPage(env, { fakeClock: true });
  await row(page, '/email').click();
  await page.fill('#snippet-trigger', ' \t ');
  await page.click('#btn-save');
  assert.deepEqual(await status(page), { text: 'Gatilho é obrigatório!', colour: 'var(--danger)' });
  assert.equal(await pushCount(page), 1);
  assert.equal(await storedTree(page), null);

  await page.clock.runFor(2000);
  await page.fill('#snippet-trigger', '/email');
  await page.click('#btn-save');
  await page.clock.runFor(1500);
  assert.equal((await status(page)).text, 'Salvo com sucesso!', 'the older message must not clear the newer one');
  await page.clock.runFor(1600);
  assert.equal((await status(page)).text, '');
  await context.close();
});

test('the folder drop-down lists paths, opens upward and moves a saved snippet on save', async () => {
  const { page, context } = await openPage(env);
  await row(page, 'Marketing').click();
  await page.click('#btn-new-folder');
  await page.fill('#new-folder-input', ' Sub ');
  await page.press('#new-folder-input', 'Enter');
  assert.equal(await page.isVisible('#new-folder-modal'), false);
  assert.deepEqual(await optionLabels(page), ['/ (Raiz)', 'Marketing', 'Marketing / Sub']);
  await row(page, 'Marketing').click();
  await row(page, 'Sub').click();
  assert.deepEqual(await rows(page), ['F:Marketing', '  S:/persona', '  F:Sub', 'S:/email']);

  await row(page, '/email').click();
  assert.equal(await page.textContent('#selected-folder-name'), '/ (Raiz)');
  await page.click('.select-selected');
  const list = await page.locator('#folder-options').boundingBox();
  const closed = await page.locator('.select-selected').boundingBox();
  assert.ok(list.y + list.height <= closed.y, 'the list opens above the closed part');
  await page.click('#folder-options .select-item:has-text("Marketing / Sub")');
  assert.equal(await page.isVisible('#folder-options'), false);
  assert.equal(await page.textContent('#selected-folder-name'), 'Marketing / Sub');
  await page.click('#btn-save');
  // The target folder is drawn open after the move.
  assert.deepEqual(await rows(page), ['F:Marketing', '  S:/persona', '  F:Sub', '    S:/email']);

  // Opening a snippet shows its folder's own name, not the path.
  await row(page, '/persona').click();
  assert.equal(await page.textContent('#selected-folder-name'), 'Marketing');
  await page.click('#btn-save');
  assert.deepEqual(await rows(page), ['F:Marketing', '  S:/persona', '  F:Sub', '    S:/email'],
    'saved into its own folder, a snippet keeps its place');

  await page.click('.select-selected');
  await page.click('#snippet-desc');
  assert.equal(await page.isVisible('#folder-options'), false, 'a click elsewhere closes the list');
  await page.click('.select-selected');
  await row(page, '/persona').click();
  assert.equal(await page.isVisible('#folder-options'), false, 'a click on a tree row closes the list too');
  await context.close();
});

test('the new-folder dialog creates nothing on Escape, cancel or a blank name', async () => {
  const { page, context } = await openPage(env);
  const attempts = [
    async () => { await page.fill('#new-folder-input', 'X'); await page.press('#new-folder-input', 'Escape'); },
    async () => { await page.fill('#new-folder-input', 'X'); await page.click('#btn-new-folder-cancel'); },
    async () => { await page.fill('#new-folder-input', '   '); await page.click('#btn-new-folder-confirm'); },
  ];
  for (const attempt of attempts) {
    await page.click('#btn-new-folder');
    assert.equal(await page.inputValue('#new-folder-input'), '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'new-folder-input');
    await attempt();
    assert.equal(await page.isVisible('#new-folder-modal'), false);
  }
  assert.deepEqual(await rows(page), ['F:Marketing', '  S:/persona', 'S:/email']);
  assert.equal(await pushCount(page), 1);
  assert.equal(await storedTree(page), null);
  await context.close();
});

test('delete asks first; confirmed, it removes the snippet, pushes and writes', async () => {
  const { page, context } = await openPage(env);
  await row(page, '/email').click();
  await page.click('#btn-delete');
  assert.equal(await page.isVisible('#confirm-modal'), true);
  await screenshot(page, 'delete-dialog');
  await page.click('#btn-modal-cancel');
  assert.equal(await page.isVisible('#confirm-modal'), false);
  assert.equal(await pushCount(page), 1);

  await page.click('#btn-delete');
  await page.click('#btn-modal-confirm');
  assert.equal(await page.isVisible('#confirm-modal'), false);
  assert.equal(await page.isVisible('#empty-state'), true);
  assert.deepEqual(await rows(page), ['F:Marketing', '  S:/persona']);
  assert.deepEqual(Object.keys(await lastTable(page)), ['/persona']);
  assert.deepEqual((await storedTree(page)).map((n) => n.name), ['Marketing']);
  assert.equal((await status(page)).text, '');
  await context.close();
});

// Each dialog: how it opens, the focus stops inside it in Tab order (the first is focused on
// open), and what must be unchanged after Escape.
const DIALOGS = [
  { name: 'delete confirmation', overlay: '#confirm-modal', opener: '#btn-delete',
    before: (page) => row(page, '/email').click(), stops: ['btn-modal-cancel', 'btn-modal-confirm'] },
  { name: 'settings', overlay: '#settings-modal', opener: '#btn-settings',
    stops: ['setting-language', 'setting-date-format', 'setting-time-format', 'btn-settings-close'],
    change: (page) => page.selectOption('#setting-time-format', '12h') },
  { name: 'new folder', overlay: '#new-folder-modal', opener: '#btn-new-folder',
    stops: ['new-folder-input', 'btn-new-folder-confirm', 'btn-new-folder-cancel'],
    change: (page) => page.fill('#new-folder-input', 'Nova') },
];

test('each dialog takes the focus, keeps Tab inside, closes on Escape like Cancel and gives the focus back', async () => {
  const { page, context } = await openPage(env);
  const focused = () => page.evaluate(() => document.activeElement?.id ?? '');
  for (const { name, overlay, opener, before, stops, change } of DIALOGS) {
    if (before) await before(page);
    await page.focus(opener);
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible(overlay), true, name);
    assert.deepEqual(await page.$eval(`${overlay} .modal-content`, (box) => [box.getAttribute('role'),
      box.getAttribute('aria-modal'), document.getElementById(box.getAttribute('aria-labelledby'))?.textContent !== '']),
    ['dialog', 'true', true], name);
    assert.equal(await focused(), stops[0], `${name}: focus on open`);
    const forward = [];
    for (let i = 0; i < stops.length + 1; i += 1) {
      await page.keyboard.press('Tab');
      forward.push(await focused());
    }
    assert.deepEqual(forward, [...stops.slice(1), stops[0], stops[1]], `${name}: Tab`);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), stops.at(-1), `${name}: Shift+Tab`);
    if (change) await change(page);
    const pushes = (await calls(page)).length;
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible(overlay), false, `${name}: Escape`);
    assert.equal(await focused(), opener.slice(1), `${name}: focus back`);
    assert.equal((await calls(page)).length, pushes, `${name}: Escape pushed nothing`);
  }
  assert.deepEqual(await rows(page), ['F:Marketing', '  S:/persona', 'S:/email']);
  assert.equal(await storedTree(page), null);
  assert.equal(await page.evaluate(() => localStorage.getItem('vt_timeFormat')), null);
  // The settings dialog closed by Escape shows what is in force when opened again.
  await page.click('#btn-settings');
  assert.equal(await page.inputValue('#setting-time-format'), '24h');
  await page.keyboard.press('Escape');
  // Confirmed, the delete takes its button away: the focus is left on no hidden element.
  await page.click('#btn-delete');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  assert.deepEqual(await rows(page), ['F:Marketing', '  S:/persona']);
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
  await context.close();
});

test('placeholder buttons replace the selection and leave the caret after the token', async () => {
  const { page, context } = await openPage(env);
  await page.click('#btn-new');
  await page.click('#cmd-date');
  assert.equal(await page.inputValue('#snippet-content'), '', 'a new snippet needs a trigger first');
  await page.fill('#snippet-trigger', ' ');
  await page.click('#cmd-date');
  assert.equal(await page.inputValue('#snippet-content'), '{{date}}');

  await row(page, '/email').click();
  await page.$eval('#snippet-content', (area) => {
    const start = area.value.indexOf('Equipe');
    area.setSelectionRange(start, start + 'Equipe'.length);
  });
  await page.click('#cmd-cursor');
  const area = await page.$eval('#snippet-content', (a) => ({
    value: a.value, start: a.selectionStart, end: a.selectionEnd, focused: document.activeElement === a,
  }));
  const caret = 'Atenciosamente,\n\n{{cursor}}'.length;
  assert.deepEqual(area, { value: 'Atenciosamente,\n\n{{cursor}} Vantrel', start: caret, end: caret, focused: true });
  await page.click('#cmd-time-only');
  assert.equal(await page.inputValue('#snippet-content'), 'Atenciosamente,\n\n{{cursor}}{{time_only}} Vantrel');
  assert.deepEqual(await page.$$eval('#backdrop .macro-highlight', (s) => s.map((e) => e.textContent)),
    ['{{cursor}}', '{{time_only}}']);
  await screenshot(page, 'editor');
  await context.close();
});

test('the backdrop highlights double-brace tokens over escaped text and follows the scroll', async () => {
  const { page, context } = await openPage(env);
  await row(page, '/email').click();
  const span = (token) => `<span class="macro-highlight">${token}</span>`;
  const cases = [
    ['{{date}}', span('{{date}}')],
    ['{{date_only}}{{time_only}}', span('{{date_only}}') + span('{{time_only}}')],
    ['{{', '{{'],
    ['{{}} and {{date', '{{}} and {{date'],
    ['{{any\nthing}}', span('{{any\nthing}}')],
    ['a < b && c > d <script>', 'a &lt; b &amp;&amp; c &gt; d &lt;script&gt;'],
    ['{{<b>}}', span('{{&lt;b&gt;}}')],
    ['last line\n', 'last line\n '],
  ];
  for (const [content, markup] of cases) {
    await page.fill('#snippet-content', content);
    assert.equal(await page.$eval('#backdrop', (b) => b.innerHTML), markup, JSON.stringify(content));
  }

  // The visible glyphs are the backdrop's; the caret is the text area's. They must line up.
  await page.fill('#snippet-content', '{{date_only}}{{time_only}}{{cursor}} x');
  const widths = await page.$eval('#snippet-content', (area) => {
    const style = getComputedStyle(area);
    const probe = document.createElement('span');
    probe.style.font = style.font;
    probe.style.letterSpacing = style.letterSpacing;
    probe.style.whiteSpace = 'pre';
    probe.textContent = area.value;
    document.body.append(probe);
    const plain = probe.getBoundingClientRect().width;
    probe.remove();
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('backdrop'));
    return { plain, drawn: range.getBoundingClientRect().width };
  });
  assert.ok(Math.abs(widths.plain - widths.drawn) < 1, `drawn ${widths.drawn} px vs typed ${widths.plain} px`);

  await page.fill('#snippet-content', Array.from({ length: 80 }, (_, i) => `line ${i} {{date}}`).join('\n'));
  await page.$eval('#snippet-content', (a) => { a.scrollTop = 300; });
  await page.waitForFunction(() => document.getElementById('backdrop').scrollTop === 300);
  await context.close();
});

const WRITE_FAILED = 'Não foi possível gravar a alteração: o armazenamento local recusou a escrita. Ela vale só até fechar a janela.';

// Each writes while the editor, and with it the status line, is hidden (but the snippet save).
const REFUSED_WRITES = [
  { label: 'a new folder', act: async (page) => {
    await page.click('#btn-new-folder');
    await page.fill('#new-folder-input', 'Nova');
    await page.press('#new-folder-input', 'Enter');
  } },
  { label: 'a delete', act: async (page) => {
    await row(page, '/email').click();
    await page.click('#btn-delete');
    await page.click('#btn-modal-confirm');
  } },
  { label: 'a drop onto a folder', act: async (page) => {
    await page.locator('#snippet-list .tree-node[data-id="1"]').dragTo(row(page, 'Marketing'),
      { sourcePosition: { x: 20, y: 6 }, targetPosition: { x: 120, y: 12 } });
  } },
  { label: 'a settings save', act: async (page) => {
    await page.click('#btn-settings');
    await page.selectOption('#setting-time-format', '12h');
    await page.click('#btn-settings-close');
  } },
  { label: 'a snippet save', act: async (page) => {
    await row(page, '/email').click();
    await page.fill('#snippet-content', 'Nova assinatura');
    await page.click('#btn-save');
  } },
];

for (const { label, act } of REFUSED_WRITES) {
  test(`a refused write by ${label} is told in the page notice, never as saved`, async () => {
    const { page, context } = await openPage(env);
    await page.evaluate(() => { window.__refuseStorage = true; });
    await act(page);
    assert.deepEqual(await noticeLines(page), [WRITE_FAILED]);
    assert.equal(await page.isVisible('#page-notice'), true);
    assert.notEqual((await status(page)).text, 'Salvo com sucesso!');
    assert.notEqual((await status(page)).text, 'Configurações salvas!');
    const stored = await page.evaluate(() => Object.keys(localStorage).sort());
    assert.deepEqual(stored, ['vt_language']);
    await context.close();
  });
}

test('after a refused write the edit stays in memory, and only a later write of the tree clears the notice', async () => {
  const { page, context } = await openPage(env);
  await row(page, '/email').click();
  await page.evaluate(() => { window.__refuseStorage = true; });
  await page.fill('#snippet-content', 'Nova assinatura');
  await page.click('#btn-save');
  assert.equal((await lastTable(page))['/email'], 'Nova assinatura');
  await row(page, '/persona').click();
  await row(page, '/email').click();
  assert.equal(await page.inputValue('#snippet-content'), 'Nova assinatura');

  // The settings land, the edit still is not stored: the notice stays.
  await page.evaluate(() => { window.__refuseStorage = false; });
  await page.click('#btn-settings');
  await page.click('#btn-settings-close');
  assert.deepEqual(await noticeLines(page), [WRITE_FAILED]);
  assert.equal(await storedTree(page), null);

  await page.click('#btn-save');
  assert.equal((await status(page)).text, 'Salvo com sucesso!');
  assert.deepEqual(await noticeLines(page), []);
  assert.equal((await storedTree(page))[1].content, 'Nova assinatura');
  await context.close();
});

test('when the shell says writes do not last, the page says so from the start and never reports a save', async () => {
  const { page, context } = await openPage(env, { storageLasting: false });
  const unwritable = 'A pasta de dados está cheia ou somente leitura: as alterações não podem ser gravadas e serão perdidas ao fechar.';
  assert.deepEqual(await noticeLines(page), [unwritable]);
  await page.click('#page-notice');
  await row(page, '/email').click();
  await page.fill('#snippet-content', 'Nova assinatura');
  await page.click('#btn-save');
  const notStored = { text: 'Não foi gravado!', colour: 'var(--danger)' };
  assert.deepEqual(await status(page), notStored);
  assert.deepEqual(await noticeLines(page), [unwritable]);
  // The rest works for the session: the engine gets the change.
  assert.equal((await lastTable(page))['/email'], 'Nova assinatura');
  await page.click('#btn-settings');
  await page.click('#btn-settings-close');
  assert.deepEqual(await status(page), notStored);
  await context.close();
});

test('at the window width the footer keeps Save whole, the folder\'s name readable and each text on one line, in every language and with every status', async () => {
  const FOLDER = 'Atendimento ao Cliente';
  const tree = [folderNode('f', FOLDER, [{ id: 's', type: 'snippet', name: '/x', description: 'd', content: 'c' }])];
  const acts = {
    required: async (page) => { await page.fill('#snippet-trigger', ''); await page.click('#btn-save'); },
    saved: async (page) => { await page.fill('#snippet-trigger', '/x'); await page.click('#btn-save'); },
    settings: async (page) => { await page.click('#btn-settings'); await page.click('#btn-settings-close'); },
    'not stored': async (page) => {
      await page.evaluate(() => { window.__refuseStorage = true; });
      await page.click('#btn-save');
      await page.evaluate(() => { window.__refuseStorage = false; });
    },
  };
  const problems = [];
  for (const language of ['pt-BR', 'en-US', 'es-ES', 'de-DE', 'fr-FR', 'ja-JP']) {
    const storage = { vt_language: language, vt_snippets_db: JSON.stringify(tree) };
    const { page, context } = await openPage(env, { storage, viewport: { width: 1200, height: 700 } });
    await page.click('#snippet-list .snippet-header');
    assert.equal(await page.textContent('#selected-folder-name'), FOLDER);
    const footerHeight = await page.$eval('.editor-footer', (f) => f.getBoundingClientRect().height);
    for (const [name, act] of Object.entries(acts)) {
      await act(page);
      const found = await page.evaluate((height) => {
        const box = (e) => e.getBoundingClientRect();
        const saveButton = document.getElementById('btn-save');
        const save = box(saveButton);
        const status = document.getElementById('save-status');
        const label = document.querySelector('[data-i18n="move_to"]');
        const middle = (save.top + save.bottom) / 2;
        const corners = [[save.left + 2, middle], [save.right - 2, middle]];
        const oneLine = (e) => {
          const rects = [...e.getClientRects()];
          const range = document.createRange();
          range.selectNodeContents(e);
          return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size === 1 && rects.length > 0;
        };
        const clipped = (e) => e.scrollWidth > e.clientWidth + 1;
        // The name's first 12 characters, and an ellipsis after them, fit where the name is shown.
        const name = document.getElementById('selected-folder-name');
        const twelve = document.createRange();
        twelve.setStart(name.firstChild, 0);
        twelve.setEnd(name.firstChild, 12);
        const probe = document.createElement('span');
        probe.textContent = '…';
        name.after(probe);
        const room = box(name).width >= twelve.getBoundingClientRect().width + box(probe).width;
        probe.remove();
        const content = box(document.querySelector('.textarea-container'));
        const statusBox = box(status);
        return [
          save.left >= box(document.getElementById('editor-container')).left ? '' : 'Save outside the editor',
          corners.every(([x, y]) => document.elementFromPoint(x, y) === saveButton) ? '' : 'Save covered',
          box(document.querySelector('.editor-footer')).height > height + 0.5 ? 'footer grew' : '',
          status.textContent === '' ? 'no status' : '',
          oneLine(status) && !clipped(status) ? '' : 'status broken or cut',
          statusBox.top >= content.bottom ? '' : 'status over the content',
          oneLine(label) ? '' : 'label broken',
          room ? '' : 'folder name cut under 12 characters',
        ].filter(Boolean);
      }, footerHeight);
      if (found.length) problems.push(`${language} ${name}: ${found.join(', ')}`);
    }
    await context.close();
  }
  assert.deepEqual(problems, []);
});

test('after a placeholder button, Ctrl+Z takes the token back and then what was typed before', async () => {
  const { page, context } = await openPage(env);
  await row(page, '/email').click();
  await page.fill('#snippet-content', '');
  await page.click('#snippet-content');
  await page.keyboard.type('Oi ');
  await page.click('#cmd-date');
  assert.equal(await page.inputValue('#snippet-content'), 'Oi {{date}}');
  await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#snippet-content'), 'Oi ');
  assert.equal(await page.$eval('#backdrop', (b) => b.textContent), 'Oi ', 'the highlight follows the undo');
  // The typing before it is still in the history (the browser may undo it word by word).
  for (let i = 0; i < 5 && await page.inputValue('#snippet-content') !== ''; i += 1) await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#snippet-content'), '');
  await context.close();
});
