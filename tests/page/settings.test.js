import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, openPage, calls, rows, screenshot, noticeLines } from './harness.js';

const env = sharedBrowser();

// One sample per language for an element, a script-only text and a status text.
const SAMPLES = {
  'pt-BR': { save: 'Salvar', root: '/ (Raiz)', required: 'Gatilho é obrigatório!' },
  'en-US': { save: 'Save', root: '/ (Root)', required: 'Trigger is required!' },
  'es-ES': { save: 'Guardar', root: '/ (Raíz)', required: '¡El disparador es obligatorio!' },
  'de-DE': { save: 'Speichern', root: '/ (Stamm)', required: 'Auslöser ist erforderlich!' },
  'fr-FR': { save: 'Enregistrer', root: '/ (Racine)', required: 'Le déclencheur est requis !' },
  'ja-JP': { save: '保存', root: '/ (ルート)', required: 'トリガーは必須です！' },
};

const storedLanguage = (page) => page.evaluate(() => localStorage.getItem('vt_language'));
const writes = (page) => page.evaluate(() => window.__writes);
const rootEntry = (page) => page.textContent('#folder-options .select-item[data-value="root"]');
const settingsPushes = async (page) => (await calls(page, 'update_settings')).map((c) => c.args.settings);

// Every element that names a key shows a text for it, never the key itself.
const untranslated = (page) => page.$$eval('[data-i18n], [data-i18n-placeholder], [data-i18n-title]',
  (elements) => elements.flatMap((e) => {
    const [key, shown] = e.hasAttribute('data-i18n') ? [e.dataset.i18n, e.textContent]
      : e.hasAttribute('data-i18n-placeholder') ? [e.dataset.i18nPlaceholder, e.placeholder]
        : [e.dataset.i18nTitle, e.title];
    return shown && shown !== key ? [] : [key];
  }));

test('the first language comes from the store, else from the browser: pt and es, all others English', async () => {
  const cases = [
    { locale: 'pt-PT', expected: 'pt-BR' },
    { locale: 'pt-BR', expected: 'pt-BR' },
    { locale: 'es-MX', expected: 'es-ES' },
    { locale: 'de-DE', expected: 'en-US' },
    { locale: 'ja-JP', expected: 'en-US' },
    { locale: 'it-IT', expected: 'en-US' },
    { locale: 'es-MX', stored: '', expected: 'es-ES' },
    { locale: 'es-MX', stored: 'fr-FR', expected: 'fr-FR' },
  ];
  for (const { locale, stored, expected } of cases) {
    const storage = stored === undefined ? {} : { vt_language: stored };
    const { page, context } = await openPage(env, { locale, storage });
    const label = `${locale}, stored ${JSON.stringify(stored)}`;
    assert.equal(await storedLanguage(page), expected, label);
    assert.equal(await page.inputValue('#setting-language'), expected, label);
    assert.equal(await page.textContent('#btn-save'), SAMPLES[expected].save, label);
    await context.close();
  }
});

test('each of the six languages translates every element and the script texts', async () => {
  for (const [code, sample] of Object.entries(SAMPLES)) {
    const { page, context } = await openPage(env, { storage: { vt_language: code } });
    assert.deepEqual(await untranslated(page), [], code);
    assert.equal(await page.textContent('#btn-save'), sample.save, code);
    assert.equal(await rootEntry(page), sample.root, code);
    assert.equal(await page.getAttribute('html', 'lang'), 'pt-BR');
    assert.equal(await page.title(), 'Vantrel');

    await page.click('#btn-new');
    await page.click('#btn-save');
    assert.equal(await page.textContent('#save-status'), sample.required, code);
    await page.fill('#snippet-trigger', '/x');
    await page.evaluate(() => { window.__refuseStorage = true; });
    await page.click('#btn-save');
    await context.close();

    // The four storage notices: the shell's "not lasting", a library kept aside, a refused
    // write, and an unreadable library that cannot be kept aside.
    const lines = [];
    for (const options of [{ storageLasting: false }, { refuseWrites: true }]) {
      const trouble = await openPage(env, { storage: { vt_language: code, vt_snippets_db: '[' }, ...options });
      await trouble.page.evaluate(() => { window.__refuseStorage = true; });
      await trouble.page.click('#btn-new');
      assert.deepEqual(await untranslated(trouble.page), [], code);
      lines.push(...await noticeLines(trouble.page));
      await trouble.context.close();
    }
    assert.equal(new Set(lines).size, 4, `${code}: ${lines.join(' | ')}`);
  }
});

test('saving the dialog unchanged stores and pushes both styles but leaves the language alone', async () => {
  const { page, context } = await openPage(env);
  const startWrites = (await writes(page)).length;
  await page.click('#btn-settings');
  assert.equal(await page.isVisible('#settings-modal'), true);
  await page.click('#btn-settings-close');
  assert.equal(await page.isVisible('#settings-modal'), false);
  assert.deepEqual((await writes(page)).slice(startWrites), ['vt_dateFormat', 'vt_timeFormat']);
  assert.deepEqual(await settingsPushes(page), [
    { dateFormat: 'numeric', timeFormat: '24h' }, { dateFormat: 'numeric', timeFormat: '24h' },
  ]);
  assert.equal(await page.textContent('#save-status'), 'Configurações salvas!');
  await context.close();
});

test('a language chosen in the dialog applies on save; the closed drop-down keeps its label until set again', async () => {
  const { page, context } = await openPage(env);
  await page.click('#btn-settings');
  await page.selectOption('#setting-language', 'en-US');
  await page.selectOption('#setting-date-format', 'nominal');
  await page.selectOption('#setting-time-format', '12h');
  assert.equal(await page.textContent('#btn-settings-close'), 'Salvar e Fechar', 'nothing applies before the save');
  await screenshot(page, 'settings-dialog');
  await page.click('#btn-settings-close');

  assert.deepEqual(await untranslated(page), []);
  assert.equal(await page.textContent('#btn-settings-close'), 'Save and Close');
  assert.equal(await page.textContent('#setting-date-format option[value="nominal"]'), 'Nominal (e.g., September 02, 2026)');
  assert.equal(await page.inputValue('#setting-date-format'), 'nominal');
  assert.equal(await rootEntry(page), '/ (Root)');
  assert.equal(await page.textContent('#selected-folder-name'), '/ (Raiz)');
  assert.equal(await page.textContent('#save-status'), 'Settings saved!');
  assert.deepEqual(await rows(page), ['F:Marketing', '  S:/persona', 'S:/email']);
  assert.deepEqual((await settingsPushes(page)).at(-1), { dateFormat: 'nominal', timeFormat: '12h' });
  assert.deepEqual(await page.evaluate(() => [localStorage.vt_language, localStorage.vt_dateFormat, localStorage.vt_timeFormat]),
    ['en-US', 'nominal', '12h']);
  await page.click('#btn-new');
  assert.equal(await page.textContent('#selected-folder-name'), '/ (Root)');

  // The next start loads the stored styles into the dialog and pushes them.
  await page.reload();
  await page.waitForFunction(() => window.__calls.some((c) => c.command === 'update_settings'));
  assert.deepEqual(await settingsPushes(page), [{ dateFormat: 'nominal', timeFormat: '12h' }]);
  assert.equal(await page.textContent('#btn-save'), 'Save');
  await context.close();
});

test('stored values outside the lists: styles push as empty text, an unknown language falls back to English', async () => {
  const { page, context } = await openPage(env, {
    locale: 'es-MX', storage: { vt_language: 'xx-XX', vt_dateFormat: 'weird', vt_timeFormat: '12h' },
  });
  assert.deepEqual(await settingsPushes(page), [{ dateFormat: '', timeFormat: '12h' }]);
  assert.equal(await page.textContent('#btn-save'), 'Save');
  assert.equal(await page.inputValue('#setting-language'), '');
  assert.equal(await storedLanguage(page), 'xx-XX');

  // Saved untouched, the empty values are stored, and count as absent at the next start.
  await page.click('#btn-settings');
  await page.click('#btn-settings-close');
  assert.deepEqual(await page.evaluate(() => [localStorage.vt_language, localStorage.vt_dateFormat]), ['', '']);
  await page.reload();
  await page.waitForFunction(() => window.__calls.some((c) => c.command === 'update_settings'));
  assert.deepEqual(await settingsPushes(page), [{ dateFormat: 'numeric', timeFormat: '12h' }]);
  assert.equal(await storedLanguage(page), 'es-ES');
  await context.close();
});

// Names of the controls that show no text of their own, as assistive technology reads them.
const NAMES = {
  'pt-BR': ['Configurações', 'Nova Pasta', 'Novo Snippet', 'Excluir', 'Fechar aviso', 'Buscar snippets...', 'Nome da nova pasta:'],
  'en-US': ['Settings', 'New Folder', 'New Snippet', 'Delete', 'Close notice', 'Search snippets...', 'New folder name:'],
  'es-ES': ['Ajustes', 'Nueva Carpeta', 'Nuevo Snippet', 'Eliminar', 'Cerrar aviso', 'Buscar snippets...', 'Nombre de la nueva carpeta:'],
  'de-DE': ['Einstellungen', 'Neuer Ordner', 'Neues Snippet', 'Löschen', 'Hinweis schließen', 'Snippets suchen...', 'Neuer Ordnername:'],
  'fr-FR': ['Paramètres', 'Nouveau Dossier', 'Nouveau Snippet', 'Supprimer', "Fermer l'avis", 'Rechercher des snippets...', 'Nom du nouveau dossier :'],
  'ja-JP': ['設定', '新規フォルダー', '新規スニペット', '削除', '通知を閉じる', 'スニペットを検索...', '新しいフォルダー名:'],
};

test('icon-only buttons and the two unlabelled inputs have accessible names in every language', async () => {
  const problems = [];
  for (const [language, names] of Object.entries(NAMES)) {
    const { page, context } = await openPage(env, { storage: { vt_language: language }, storageLasting: false });
    await page.click('#snippet-list .snippet-header >> text=/email');
    const [settings, newFolder, newSnippet, remove, closeNotice, search, folderName] = names;
    const expected = [
      ['button', settings, '#btn-settings'], ['button', newFolder, '#btn-new-folder'], ['button', newSnippet, '#btn-new'],
      ['button', remove, '#btn-delete'], ['button', closeNotice, '#btn-notice-close'], ['textbox', search, '#search-input'],
    ];
    const check = async (role, name, id) => {
      const found = page.getByRole(role, { name, exact: true });
      if (await found.count() !== 1 || await found.getAttribute('id') !== id.slice(1)) problems.push(`${language}: ${id} is not "${name}"`);
    };
    for (const [role, name, id] of expected) await check(role, name, id);
    await page.click('#btn-new-folder');
    await check('textbox', folderName, '#new-folder-input');
    await context.close();
  }
  assert.deepEqual(problems, []);
});
