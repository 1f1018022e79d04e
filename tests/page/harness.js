// Test harness: serves page/ on a loopback port, launches the system chromium headless, and
// opens the page with a recording stand-in for the shell's invoke function.
import { createServer } from 'node:http';
import { readFile, mkdir } from 'node:fs/promises';
import { accessSync, constants } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const pageRoot = path.resolve(here, '../../page');
export const artifactsDir = path.join(here, 'artifacts');

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

// Like the shell's page server: a path it lacks gets the document.
export async function startServer(root = pageRoot) {
  const server = createServer(async (req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    const relative = path.normalize(urlPath === '/' ? '/index.html' : urlPath);
    let file = path.join(root, relative);
    if (!file.startsWith(root + path.sep)) file = path.join(root, 'index.html');
    let body;
    try {
      body = await readFile(file);
    } catch {
      file = path.join(root, 'index.html');
      body = await readFile(file);
    }
    res.writeHead(200, { 'content-type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

function findChromium() {
  if (process.env.VANTREL_CHROMIUM) return process.env.VANTREL_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch { /* keep looking */ }
    }
  }
  throw new Error('chromium not found on PATH (set VANTREL_CHROMIUM)');
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// Runs before the page's scripts: seeds local storage once per tab (not again on reload) and
// installs the recording invoke function unless the test wants the page outside the shell.
function initScript({ storage, bridge, failCommands, storageLasting, refuseWrites, keptAside, diskLasting }) {
  // What the shell announces when the data folder cannot take writes.
  if (!storageLasting) {
    Object.defineProperty(globalThis, 'vantrelStorageLasting', { value: false, writable: false, configurable: false });
  }
  // What the shell announces on the start at which it moved a damaged storage database aside.
  if (keptAside) {
    Object.defineProperty(globalThis, 'vantrelStorageKeptAside',
      { value: Object.freeze({ ...keptAside }), writable: false, configurable: false });
  }
  if (storage && !sessionStorage.getItem('__seeded')) {
    sessionStorage.setItem('__seeded', '1');
    localStorage.clear();
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
  }
  // window.__refuseStorage (set from the start by `refuseWrites`) makes every write fail like a
  // full store.
  // window.__writes lists the keys of the writes made since the page started.
  const setItem = Storage.prototype.setItem;
  window.__writes = [];
  window.__refuseStorage = refuseWrites;
  Storage.prototype.setItem = function refusableSetItem(key, value) {
    if (window.__refuseStorage) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    window.__writes.push(key);
    return setItem.call(this, key, value);
  };
  window.__calls = [];
  // window.__diskLasting, once a boolean, is the free-space verdict that the shell tells in a
  // `vantrel-storage` event right before it answers each tree push; the answer comes after it.
  window.__diskLasting = diskLasting;
  if (!bridge) return;
  const later = () => new Promise((resolve) => setTimeout(resolve, 0));
  window.vantrelInvoke = (command, args) => {
    // Copy at call time, as the shell serialises the argument when it is sent.
    window.__calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
    const lasting = window.__diskLasting;
    const answer = failCommands.includes(command) ? () => Promise.reject(new Error(`${command} refused`)) : () => null;
    if (command !== 'update_snippets_state' || typeof lasting !== 'boolean') return Promise.resolve().then(answer);
    return later().then(() => {
      window.dispatchEvent(new CustomEvent('vantrel-storage', { detail: { lasting } }));
      return later();
    }).then(answer);
  };
}

// One server and one browser per test file; each test opens its pages in a context of its own.
export function sharedBrowser() {
  const env = {};
  before(async () => {
    env.server = await startServer();
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

export async function openPage({ browser, server }, options = {}) {
  const {
    storage = {}, locale = 'pt-BR', bridge = true, failCommands = [], viewport, fakeClock = false,
    offsite = 'fail', storageLasting = true, refuseWrites = false, keptAside = null, diskLasting = null,
  } = options;
  const context = await browser.newContext({ locale, viewport: viewport ?? { width: 1200, height: 700 } });
  // No network here: anything off the test server (the web font) fails at once, or with
  // `offsite: 'hang'` is never answered, like a network that drops packets.
  const offsiteRequests = [];
  await context.route((url) => !url.href.startsWith(server.url), (route) => {
    offsiteRequests.push(route.request().url());
    if (offsite !== 'hang') return route.abort();
    return undefined;
  });
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push({ type: message.type(), text: message.text() }));
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error));
  if (fakeClock) await page.clock.install();
  await page.addInitScript(initScript, {
    storage, bridge, failCommands, storageLasting, refuseWrites, keptAside, diskLasting,
  });
  // The load event waits for the web font's style sheet; the page must not.
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });
  // The last start-up step pushes the settings; outside the shell, wait for the rendered list.
  if (bridge) {
    await page.waitForFunction(() => window.__calls.some((c) => c.command === 'update_settings'));
  } else {
    await page.waitForSelector('#snippet-list .tree-node');
  }
  return { page, context, consoleLines, pageErrors, offsiteRequests };
}

export async function screenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  // Finish the fade-in of dialogs and the editor, so the picture shows the settled page.
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`), animations: 'disabled' });
}

// Each call as sent: the argument goes through JSON text, so member names such as "__proto__"
// survive the trip back to the test.
export const calls = async (page, command) => JSON.parse(await page.evaluate(
  (name) => JSON.stringify(window.__calls.filter((c) => !name || c.command === name)), command));

export const lastTable = async (page) => {
  const pushes = await calls(page, 'update_snippets_state');
  return pushes.at(-1)?.args.snippets;
};

// The lines of the page notice, top to bottom; empty while it is hidden.
export const noticeLines = (page) => page.$$eval('#page-notice:not(.hidden) p', (lines) => lines.map((l) => l.textContent));

export const storedTree = (page) =>
  page.evaluate(() => {
    const text = localStorage.getItem('vt_snippets_db');
    return text === null ? null : JSON.parse(text);
  });

// The visible rows, top to bottom, as "F:name" / "S:trigger" with two spaces per depth.
export const rows = (page) =>
  page.$$eval('#snippet-list .tree-node', (items) => items.map((item) => {
    const depth = Math.round(parseFloat(item.style.paddingLeft || '0'));
    const folder = item.querySelector('.folder-name');
    const label = folder ? `F:${folder.textContent}` : `S:${item.querySelector('.snippet-item-trigger').textContent}`;
    return '  '.repeat(depth) + label;
  }));

// Console lines reach the test asynchronously: poll for a condition instead of sleeping.
export async function eventually(check, what = 'condition') {
  const deadline = Date.now() + 10_000;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
