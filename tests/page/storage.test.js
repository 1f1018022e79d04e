import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, openPage, rows, calls, lastTable, noticeLines, eventually } from './harness.js';

const env = sharedBrowser();

const row = (page, label) => page.locator('#snippet-list .tree-node', { hasText: label }).locator('> div');
const status = (page) => page.$eval('#save-status', (e) => ({ text: e.textContent, colour: e.style.color }));
const writes = (page) => page.evaluate(() => window.__writes.slice());

// A path as a user's home may hold it: markup in it must show as typed.
const KEPT_PATH = '/home/ana/.local/share/com.quorbin.vantrel/localstorage/<img src=x onerror="window.__ran=1">.damaged-1';

const noticeParts = (page) => page.$$eval('#page-notice .notice-line > span', (spans) => spans.map((s) => ({
  key: s.getAttribute('data-i18n'), text: s.textContent, elements: s.children.length,
})));

test('a damaged storage database moved aside is told with its path, recovered or not, in every language', async () => {
  const salvaged = [{ id: 'r', type: 'snippet', name: '/salvo', description: '', content: 'ainda aqui' }];
  const sentences = new Map();
  for (const language of ['pt-BR', 'en-US', 'es-ES', 'de-DE', 'fr-FR', 'ja-JP']) {
    for (const recovered of [true, false]) {
      const storage = recovered ? { vt_language: language, vt_snippets_db: JSON.stringify(salvaged) } : { vt_language: language };
      const { page, context } = await openPage(env, { storage, keptAside: { path: KEPT_PATH, recovered } });
      const label = `${language}, recovered ${recovered}`;
      const parts = await noticeParts(page);
      const expectedKeys = ['notice_storage_damaged', null, recovered ? 'notice_storage_recovered' : 'notice_storage_defaults'];
      assert.deepEqual(parts.map((p) => p.key), expectedKeys, label);
      assert.equal(parts[1].text, KEPT_PATH, label);
      assert.ok(parts.every((p) => p.elements === 0 && p.text !== p.key), label);
      for (const { key, text } of parts) if (key) sentences.set(`${language} ${key}`, text);
      assert.equal(await page.evaluate(() => window.__ran), undefined);
      assert.deepEqual(await rows(page), recovered ? ['S:/salvo'] : ['F:Marketing', '  S:/persona', 'S:/email'], label);
      await context.close();
    }
  }
  // Six languages, three sentences each, no two alike.
  assert.equal(new Set(sentences.values()).size, 18);
  assert.equal(sentences.get('pt-BR notice_storage_defaults'), 'Nada pôde ser recuperado dele: a biblioteca padrão está sendo mostrada.');
});

test('the kept-aside notice follows a language change and keeps its path', async () => {
  const { page, context } = await openPage(env, { keptAside: { path: KEPT_PATH, recovered: false } });
  await page.click('#btn-settings');
  await page.selectOption('#setting-language', 'en-US');
  await page.click('#btn-settings-close');
  assert.deepEqual(await noticeLines(page), [
    `The library's database was damaged. The damaged file was kept aside, unchanged, at: ${KEPT_PATH} ` +
    'Nothing could be recovered from it: the default library is shown.',
  ]);
  await context.close();
});

const DISK_FULL = 'O disco está cheio: a alteração não pôde ser gravada e será perdida ao fechar o programa. Libere espaço e salve de novo.';
const NOT_STORED = { text: 'Não foi gravado!', colour: 'var(--danger)' };

test('a disk that fills while the program runs: the save says it failed, never "Saved", until a push lands again', async () => {
  const { page, context } = await openPage(env, { diskLasting: true });
  // Every text the status line shows, however briefly.
  await page.evaluate(() => {
    window.__statusSeen = [];
    const line = document.getElementById('save-status');
    new MutationObserver(() => window.__statusSeen.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
  });
  const seen = () => page.evaluate(() => window.__statusSeen.filter(Boolean));

  await row(page, '/email').click();
  await page.evaluate(() => { window.__diskLasting = false; });
  await page.fill('#snippet-content', 'Nova assinatura');
  await page.click('#btn-save');
  await eventually(async () => (await status(page)).text !== '', 'the save to settle');
  assert.deepEqual(await status(page), NOT_STORED);
  assert.deepEqual(await noticeLines(page), [DISK_FULL]);
  // The push is the same as ever; the engine has the change for this session.
  const push = (await calls(page, 'update_snippets_state')).at(-1);
  assert.deepEqual(Object.keys(push.args), ['snippets']);
  assert.equal(push.args.snippets['/email'], 'Nova assinatura');

  // While the disk is full no other write, the settings' included, reports a save or clears the notice.
  await page.click('#btn-settings');
  await page.click('#btn-settings-close');
  assert.deepEqual(await status(page), NOT_STORED);
  await page.click('#btn-new-folder');
  await page.fill('#new-folder-input', 'Nova');
  await page.press('#new-folder-input', 'Enter');
  const pushes = (await calls(page, 'update_snippets_state')).length;
  await eventually(() => page.evaluate((n) => window.__calls.length > n, pushes - 1), 'the folder push');
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
  assert.deepEqual(await noticeLines(page), [DISK_FULL]);
  assert.ok(!(await seen()).some((text) => text.includes('sucesso') || text.includes('salvas')), (await seen()).join(' | '));

  // Room again: a push that lands (here one that changes nothing) stores all of it and drops the notice.
  const before = (await writes(page)).length;
  await page.evaluate(() => { window.__diskLasting = true; });
  await page.click('#btn-new');
  await eventually(async () => (await noticeLines(page)).length === 0, 'the notice to go');
  const rewritten = (await writes(page)).slice(before);
  for (const key of ['vt_snippets_db', 'vt_dateFormat', 'vt_timeFormat']) assert.ok(rewritten.includes(key), `${key}: ${rewritten}`);
  const stored = await page.evaluate(() => localStorage.getItem('vt_snippets_db'));
  assert.equal(JSON.parse(stored)[1].content, 'Nova assinatura');
  assert.equal(stored, stored.trim());

  await row(page, '/email').click();
  await page.click('#btn-save');
  await eventually(async () => (await status(page)).text === 'Salvo com sucesso!', 'a save that lasts');
  assert.equal((await lastTable(page))['/email'], 'Nova assinatura');
  await context.close();
});

test('a disk found too full at the start-up push is told before the first save', async () => {
  const { page, context } = await openPage(env, { diskLasting: false });
  await eventually(async () => (await noticeLines(page)).length > 0, 'the notice');
  assert.deepEqual(await noticeLines(page), [DISK_FULL]);
  await context.close();
});

test('the notice covers no field or command, in every language, and closes from the keyboard', async () => {
  const problems = [];
  for (const language of ['pt-BR', 'en-US', 'es-ES', 'de-DE', 'fr-FR', 'ja-JP']) {
    // Two notices at once, one with a long path: the most the notice holds.
    const { page, context } = await openPage(env, {
      storage: { vt_language: language }, storageLasting: false, keptAside: { path: KEPT_PATH, recovered: false },
    });
    await page.click('#snippet-list .snippet-header >> text=/email');
    assert.equal((await noticeLines(page)).length, 2, language);
    const covered = await page.evaluate(() => {
      const notice = document.getElementById('page-notice').getBoundingClientRect();
      const overlaps = (r) => r.left < notice.right && notice.left < r.right && r.top < notice.bottom && notice.top < r.bottom;
      return [...document.querySelectorAll('input, textarea, button, label, .custom-select, .command-item, .tree-node, h2, h3')]
        .filter((e) => !e.closest('#page-notice') && e.getClientRects().length > 0 && overlaps(e.getBoundingClientRect()))
        .map((e) => e.id || e.className || e.tagName);
    });
    if (covered.length) problems.push(`${language}: ${covered.join(', ')}`);
    await context.close();
  }
  assert.deepEqual(problems, []);

  const { page, context } = await openPage(env, { storageLasting: false });
  // With the empty state showing, the close button is the next stop after the search box.
  await page.focus('#search-input');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'btn-notice-close');
  await page.keyboard.press('Enter');
  assert.deepEqual(await noticeLines(page), []);
  assert.equal(await page.isVisible('#page-notice'), false);
  await context.close();
});
