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

  // A short two-tone ring for a door that starts paging.
  function ring() {
    try {
      const ctx = new AudioContext();
      [880, 660].forEach((hz, i) => {
        const osc = ctx.createOscillator();
        const gain = ctx.createGain();
        osc.frequency.value = hz;
        gain.gain.value = 0.2;
        osc.connect(gain).connect(ctx.destination);
        osc.start(ctx.currentTime + i * 0.25);
        osc.stop(ctx.currentTime + i * 0.25 + 0.2);
      });
    } catch (e) { /* no sound here */ }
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
      }
      li.appendChild(b);
      ul.appendChild(li);
    }
    for (const door of nowPaging) {
      if (!paging.has(door)) { ring(); break; }
    }
    paging = nowPaging;
    $('no-doors').hidden = list.doors.length > 0;
    if (openedOnce || consoleSocket) return;
    const wanted = wantedNode !== null ? list.doors.filter((d) => d.node === wantedNode)
                                       : list.doors.length === 1 ? list.doors : [];
    if (wanted.length === 1) openConsole(wanted[0]);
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
    window.addEventListener('resize', scaleToWidth);
    for (const b of document.querySelectorAll('#keys button[data-key]')) {
      const key = b.dataset.key.replace('\\x1b', '\x1b');  // Esc, alone or as the Alt prefix
      b.addEventListener('click', () => { send(key); term.focus(); });
    }
    $('back').addEventListener('click', closeConsole);
  }

  // The door's screen is 80x25 whatever the window: the font follows the
  // width, as large as lets 80 columns fit.
  function scaleToWidth() {
    if (!term || $('console').hidden) return;
    let lo = 4, hi = 32;
    while (lo < hi) {
      const mid = Math.ceil((lo + hi) / 2);
      term.options.fontSize = mid;
      const d = fit.proposeDimensions();
      if (d && d.cols >= 80) lo = mid; else hi = mid - 1;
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
    scaleToWidth();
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

  watchDoors();
})();
