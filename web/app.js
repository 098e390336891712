// The web console's page: the running doors, live, and one door's console
// in xterm.js. The token comes from the address's fragment (never sent with
// a request for the page) and rides in each WebSocket's offered
// subprotocols; the server refuses every socket without it.
'use strict';
(function () {
  const params = new URLSearchParams(location.hash.slice(1));
  const token = params.get('token') || '';
  const wantedNode = params.get('node');
  const wsBase = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host;
  const $ = (id) => document.getElementById(id);
  let readOnly = false;
  let listSocket = null;
  let consoleSocket = null;
  let openedOnce = false;
  let paging = new Set();
  let term = null;
  let fit = null;

  function protocols(kind) {
    return token ? [kind, 'token.' + token] : [kind];
  }

  function refuse(text) {
    $('doors').hidden = true;
    $('console').hidden = true;
    $('refusal').hidden = false;
    $('refusal').textContent = text;
    $('state').textContent = '';
  }

  // Sound needs one tap on the page before a browser lets it play: the
  // "tap to hear pages" button takes it, and asks leave to notify too.
  let audio = null;
  let ringTimer = null;
  let lastDoors = [];

  function enableAlerts() {
    try {
      audio = new AudioContext();
      audio.resume();
    } catch (e) { audio = null; }
    if ('Notification' in window && Notification.permission === 'default') Notification.requestPermission();
    $('hear').hidden = true;
    if (paging.size > 0) startRinging();
  }

  // A short two-tone ring.
  function ring() {
    if (!audio) return;
    [880, 660].forEach((hz, i) => {
      const osc = audio.createOscillator();
      const gain = audio.createGain();
      osc.frequency.value = hz;
      gain.gain.value = 0.2;
      osc.connect(gain).connect(audio.destination);
      osc.start(audio.currentTime + i * 0.25);
      osc.stop(audio.currentTime + i * 0.25 + 0.2);
    });
  }

  // The ring repeats while any door pages: answered or given up, it stops.
  // The page's class says whether it rings, for a sysop's style to show.
  function startRinging() {
    if (ringTimer || !audio) return;
    ring();
    ringTimer = setInterval(ring, 3000);
    document.body.classList.add('ringing');
  }

  function stopRinging() {
    if (ringTimer) clearInterval(ringTimer);
    ringTimer = null;
    document.body.classList.remove('ringing');
  }

  // The reason a door's activity gives, "paging since 12:00:05: <reason>".
  function reasonOf(activity) {
    const m = /^paging since [0-9:]+: (.*)$/.exec(activity);
    return m ? m[1] : '';
  }

  // A notification through the service worker, so it shows from a
  // background tab and from the installed app; a tap opens the door.
  async function notify(d) {
    if (!('Notification' in window) || Notification.permission !== 'granted' || !('serviceWorker' in navigator)) return;
    const reg = await navigator.serviceWorker.ready;
    const reason = reasonOf(d.activity);
    await reg.showNotification('Node ' + d.node + ': ' + d.user + ' is paging', {
      body: reason || '(no reason given)',
      tag: 'page-' + d.door,
      icon: '/icon-192.png',  // PNG: chromium drops a notification whose icon is an SVG
      badge: '/badge-96.png',
      requireInteraction: true,
      data: { door: d.door, url: location.origin + '/#token=' + encodeURIComponent(token) + '&node=' + d.node },
    });
  }

  async function clearNotification(door) {
    if (!('serviceWorker' in navigator)) return;
    const reg = await navigator.serviceWorker.getRegistration();
    if (!reg) return;
    for (const n of await reg.getNotifications({ tag: 'page-' + door })) n.close();
  }

  function bell() {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 64 64');
    svg.setAttribute('class', 'bell');
    svg.setAttribute('aria-label', 'paging');
    const path = document.createElementNS(ns, 'path');
    path.setAttribute('d', 'M32 10a4 4 0 0 1 4 4v1.6c6.6 1.8 11 7.7 11 14.4v9l5 6v3H12v-3l5-6v-9c0-6.7 ' +
                           '4.4-12.6 11-14.4V14a4 4 0 0 1 4-4zM26 52h12a6 6 0 0 1-12 0z');
    svg.appendChild(path);
    return svg;
  }

  function showDoors(list) {
    readOnly = list.readOnly;
    const ul = $('door-list');
    ul.textContent = '';
    const nowPaging = new Set();
    for (const d of list.doors) {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.type = 'button';
      const seen = d.viewers === 0 ? 'nobody attached' : d.viewers + ' attached';
      b.textContent = 'node ' + d.node + '  ' + d.user + '  ' + d.activity + '  (' + seen + ')';
      b.dataset.door = d.door;
      b.addEventListener('click', () => openConsole(d));
      if (d.activity.startsWith('paging')) {
        li.className = 'paging';
        nowPaging.add(d.door);
        b.prepend(bell());
      }
      li.appendChild(b);
      ul.appendChild(li);
    }
    // A door this server cannot read is said so, and cannot be opened.
    const others = list.otherVersions || [];
    for (const d of others) {
      const li = document.createElement('li');
      li.className = 'other-version';
      li.textContent = d.door + '  ' + d.note;
      ul.appendChild(li);
    }
    for (const d of list.doors) {
      if (nowPaging.has(d.door) && !paging.has(d.door)) notify(d);
    }
    for (const door of paging) {
      if (!nowPaging.has(door)) clearNotification(door);
    }
    paging = nowPaging;
    lastDoors = list.doors;
    if (paging.size > 0) startRinging(); else stopRinging();
    $('no-doors').hidden = list.doors.length + others.length > 0;
    showPages(list.pages || []);
    if (openedOnce || consoleSocket) return;
    const wanted = wantedNode !== null ? list.doors.filter((d) => d.node === wantedNode)
                                       : list.doors.length === 1 ? list.doors : [];
    if (wanted.length === 1) openConsole(wanted[0]);
  }

  // The usage logs' recent pages, newest first, the missed ones marked.
  function showPages(pages) {
    const ul = $('page-list');
    ul.textContent = '';
    for (const p of pages) {
      const li = document.createElement('li');
      li.className = p.missed ? 'missed' : '';
      li.textContent = p.when + '  ' + p.who + (p.reason ? '  "' + p.reason + '"' : '') + '  ' + p.outcome;
      ul.appendChild(li);
    }
    $('pages').hidden = pages.length === 0;
  }

  function watchDoors() {
    listSocket = new WebSocket(wsBase + '/list', protocols('parlance-list'));
    let opened = false;
    listSocket.onopen = () => { opened = true; $('state').textContent = 'connected'; };
    listSocket.onmessage = (ev) => showDoors(JSON.parse(ev.data));
    listSocket.onclose = () => {
      listSocket = null;
      if (!opened) {
        refuse('Refused: this console opens only from the address it printed, token and all.');
        return;
      }
      $('state').textContent = 'disconnected';
    };
    if (!consoleSocket) $('doors').hidden = false;
  }

  function makeTerminal() {
    term = new Terminal({ cols: 80, rows: 25, fontSize: 16, scrollback: 0, convertEol: false,
                          cursorBlink: true, fontFamily: 'DejaVu Sans Mono, monospace' });
    fit = new FitAddon.FitAddon();
    term.loadAddon(fit);
    term.open($('terminal'));
    term.onData((data) => send(data));
    term.onBinary((data) => send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255)));
    $('terminal-box').addEventListener('click', () => term.focus());
    window.addEventListener('resize', scaleToFit);
    for (const b of document.querySelectorAll('#keys button[data-key]')) {
      const key = b.dataset.key.replace('\\x1b', '\x1b');  // Esc, alone or as the Alt prefix
      b.addEventListener('click', () => { send(key); term.focus(); });
    }
    $('back').addEventListener('click', closeConsole);
  }

  // The door's screen is 80x25 whatever the window: the font is as large
  // as lets all 80 columns fit the width and the whole page, the key row
  // under the screen included, fit the height.
  function scaleToFit() {
    if (!term || $('console').hidden) return;
    const fits = () => {
      const screen = term.element.querySelector('.xterm-screen');
      return screen.offsetWidth <= $('terminal-box').clientWidth &&
             document.documentElement.scrollHeight <= window.innerHeight;
    };
    let lo = 4, hi = 32;
    while (lo < hi) {
      const mid = Math.ceil((lo + hi) / 2);
      term.options.fontSize = mid;
      term.resize(80, 25);
      if (fits()) lo = mid; else hi = mid - 1;
    }
    term.options.fontSize = lo;
    term.resize(80, 25);
  }

  function send(data) {
    if (readOnly || !consoleSocket || consoleSocket.readyState !== WebSocket.OPEN) return;
    consoleSocket.send(typeof data === 'string' ? new TextEncoder().encode(data) : data);
  }

  function openConsole(door) {
    openedOnce = true;
    if (!term) makeTerminal();
    $('doors').hidden = true;
    $('console').hidden = false;
    $('console').classList.toggle('read-only', readOnly);
    $('console-note').textContent = readOnly ? 'Read only: watching node ' + door.node : '';
    term.options.disableStdin = readOnly;
    term.reset();
    scaleToFit();
    const ws = new WebSocket(wsBase + '/console/' + door.door, protocols('parlance-console'));  // "F/name", plain characters only
    ws.binaryType = 'arraybuffer';
    consoleSocket = ws;
    ws.onmessage = (ev) => term.write(new Uint8Array(ev.data));
    ws.onopen = () => term.focus();
    ws.onclose = (ev) => {
      if (consoleSocket === ws) consoleSocket = null;
      $('console-note').textContent = '[' + (ev.reason || 'the connection to the door is closed') + ']';
    };
  }

  function closeConsole() {
    if (consoleSocket) consoleSocket.close();
    consoleSocket = null;
    $('console').hidden = true;
    $('doors').hidden = false;
  }

  $('hear').addEventListener('click', enableAlerts);
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('/sw.js').catch(() => { /* plain tab alerts only */ });
    // A tap on a notification: the door it named.
    navigator.serviceWorker.addEventListener('message', (ev) => {
      const d = lastDoors.find((x) => x.door === (ev.data && ev.data.open));
      if (d) openConsole(d);
    });
  }
  watchDoors();
})();
