// Drives Debian's chromium, headless, for the web console's end-to-end
// tests: one JSON command a line on standard input, one JSON answer a line
// on standard output ({"ok":true,"value":...} or {"ok":false,"error":...}).
// Every wait has the deadline the command gives; nothing sleeps.
import { createRequire } from 'node:module';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const file = path.join(dir || '.', name);
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch { /* not here */ }
  }
  return null;
}

const chromium = findOnPath('chromium');
if (!chromium) {
  console.error('browser_driver: chromium is not on PATH (scripts/install-deps.sh installs it)');
  process.exit(3);
}
const profile = mkdtempSync(path.join(tmpdir(), 'parlance-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--window-size=1000,800'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
// The TLS test serves a certificate it made itself a moment before.
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile,
                                        acceptInsecureCerts: true });
let page = null;
const pageErrors = [];  // the page's own, shown with a failed wait

// The screen's text as xterm.js's DOM renderer shows it, one line a row.
const terminalText = () => Array.from(document.querySelectorAll('.xterm-rows > div'),
                                      (row) => row.textContent.replace(/\u00a0/g, ' ')).join('\n');

// Every notification the page asks its service worker's registration to
// show, "title|body", kept in window.__notified: headless chromium's own
// list of those shown (getNotifications) comes back empty now and then
// when the machine is busy.
function recordNotifications() {
  window.__notified = [];
  const show = ServiceWorkerRegistration.prototype.showNotification;
  ServiceWorkerRegistration.prototype.showNotification = function (title, options) {
    window.__notified.push(title + '|' + ((options && options.body) || ''));
    return show.call(this, title, options);
  };
}

// Every oscillator the page's ring starts, counted in window.__tones.
function countTones() {
  window.__tones = 0;
  const create = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    window.__tones += 1;
    return create.call(this);
  };
}

// For the benchmark: when keys go down and when the door's bytes arrive, on
// the wall clock (milliseconds since the epoch), to be read with `timings`.
function recordTimings() {
  const now = () => performance.timeOrigin + performance.now();
  window.__timings = { keys: [], frames: [] };
  document.addEventListener('keydown', (e) => window.__timings.keys.push([e.key, now()]), true);
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (ev) => {
        if (ev.data instanceof ArrayBuffer) window.__timings.frames.push([new TextDecoder().decode(ev.data), now()]);
      });
    }
  };
}

const commands = {
  async open({ url, timings, width, height }) {
    if (page) await page.close();
    page = await browser.newPage();
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
    if (timings) await page.evaluateOnNewDocument(recordTimings);
    await page.evaluateOnNewDocument(recordNotifications);
    await page.evaluateOnNewDocument(countTones);
    await page.setViewport({ width: width || 1000, height: height || 800 });
    await page.goto(url, { waitUntil: 'load' });
  },
  async waitText({ selector, text, timeout }) {
    await page.waitForFunction((sel, want) => {
      const el = document.querySelector(sel);
      return el && !el.hidden && el.innerText.includes(want);
    }, { timeout, polling: 'mutation' }, selector, text);
  },
  async waitScreen({ text, timeout }) {
    await page.waitForFunction(`(${terminalText})().includes(${JSON.stringify(text)})`,
                               { timeout, polling: 'mutation' });
  },
  async screen() { return page.evaluate(terminalText); },
  async bodyText() { return page.evaluate(() => document.body.innerText); },
  async visibleText() {
    return page.evaluate(() => Array.from(document.querySelectorAll('body *'))
      .filter((el) => el.offsetParent !== null && el.children.length === 0)
      .map((el) => el.textContent).join('\n'));
  },
  async exists({ selector }) { return (await page.$(selector)) !== null; },
  async click({ selector, timeout }) {
    await page.waitForSelector(selector, { visible: true, timeout });
    await page.click(selector);
  },
  async type({ text }) { await page.keyboard.type(text); },
  async press({ key }) { await page.keyboard.press(key); },
  async timings() { return JSON.stringify(await page.evaluate(() => window.__timings)); },
  async screenshot({ file }) { await page.screenshot({ path: file }); },
  // Leave to notify for an origin, as a sysop's tap on "Allow" gives it
  // (Browser.grantPermissions).
  async grantNotifications({ origin }) {
    await browser.defaultBrowserContext().overridePermissions(origin, ['notifications']);
  },
  // The notifications the page has had shown, "title|body" each, once the
  // one wanted is among them; the permission they needed with them.
  async notifications({ want, timeout }) {
    await page.waitForFunction((w) => window.__notified.some((n) => n.includes(w)), { timeout, polling: 100 }, want);
    return page.evaluate(() => Notification.permission + '\n' + window.__notified.join('\n'));
  },
  // The page's own expression, once it is true (polled), and its value.
  async waitTrue({ expr, timeout }) {
    await page.waitForFunction(expr, { timeout, polling: 100 });
    return String(await page.evaluate(expr));
  },
  // A sysop's tap on the shown notification whose "title|body" holds
  // `want`: its notificationclick dispatched in the page's service worker
  // with the notification the browser shows. Headless chromium draws no
  // notification to click and the DevTools protocol has no command that
  // clicks one, so the worker's own handler gets the event; the event is
  // not trusted, so its waitUntil throws after the handler's work began.
  // The answer: that notification as shown, "title|body|icon|badge".
  async tapNotification({ want, timeout }) {
    const until = Date.now() + timeout;
    const target = await browser.waitForTarget((t) => t.type() === 'service_worker', { timeout });
    const worker = await target.worker();
    return worker.evaluate(async (w, end) => {
      for (;;) {
        const shown = (await self.registration.getNotifications()).filter((n) => (n.title + '|' + n.body).includes(w));
        if (shown.length > 0) {
          self.dispatchEvent(new NotificationEvent('notificationclick', { notification: shown[0] }));
          return [shown[0].title, shown[0].body, shown[0].icon, shown[0].badge].join('|');
        }
        if (Date.now() > end) throw new Error('no notification shown with ' + w);
        await new Promise((r) => setTimeout(r, 100));  // polled to the deadline, as waitForFunction does
      }
    }, want, until);
  },
  // Where the screen and the key row are, against the window.
  async layout() {
    return JSON.stringify(await page.evaluate(() => {
      const box = (sel) => document.querySelector(sel).getBoundingClientRect();
      return { width: window.innerWidth, height: window.innerHeight,
               screenRight: box('#terminal .xterm-screen').right, screenBottom: box('#terminal .xterm-screen').bottom,
               keysBottom: box('#keys').bottom, fontSize: document.querySelector('#terminal .xterm').style.fontSize };
    }));
  },
  // The web app's manifest as the page links it.
  async manifest() {
    return JSON.stringify(await page.evaluate(async () => {
      const link = document.querySelector('link[rel=manifest]');
      return link ? (await fetch(link.href)).json() : null;
    }));
  },
};

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  let answer;
  try {
    const cmd = JSON.parse(line);
    if (cmd.cmd === 'quit') break;
    const value = await commands[cmd.cmd](cmd);
    answer = { ok: true, value: value === undefined ? null : value };
  } catch (e) {
    answer = { ok: false, error: String(e && e.message || e) };
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
}
await browser.close();
rmSync(profile, { recursive: true, force: true });
