// The workbench page: a panel per card, fed by the server's WebSocket.
"use strict";

const bench = { cards: [], programs: [], socket: null, frames: 0, drawMs: [] };
// What the PC's screen shows for each character code (code page 437).
const CP437 = " \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc !\u0022#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\u005c]^_`abcdefghijklmnopqrstuvwxyz{|}~\u2302\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0";
// The PC's 16 colours, in the order of a text attribute's bits (blue, green, red, bright).
const PC_COLOURS = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
  "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"];
window.workbench = bench;  // for the browser tests and the benchmark

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

function send(card, ...parts) {
  if (bench.socket && bench.socket.readyState === WebSocket.OPEN) bench.socket.send([card, ...parts].join("\t"));
}

// What a pixel shows, as the kit's lcd_frame does: 0 off, 1 plane 0, 2 plane 1, 3 both, 4 blinking, 5 cursor.
function shade(p, inverted, blinkShown) {
  const planes = p & 3, blink = p & 0x80;
  if (planes && blink && blinkShown) return 4;
  let s = planes && blink ? 0 : planes;
  if (inverted && (s === 0 || s === 3)) s = s === 0 ? 3 : 0;
  return s;
}

function draw(card) {
  const f = card.frame;
  if (!f) return;
  const avail = card.panel.clientWidth - 24;
  const scale = Math.max(1, Math.min(6, Math.floor(avail / f.w)));
  const cv = card.canvas;
  if (cv.width !== f.w * scale || cv.height !== f.h * scale) {
    cv.width = f.w * scale;
    cv.height = f.h * scale;
  }
  const ctx = cv.getContext("2d");
  const img = ctx.createImageData(cv.width, cv.height);
  const d = img.data, W = cv.width;
  let blinks = false;
  for (let y = 0; y < f.h; y++) {
    for (let x = 0; x < f.w; x++) {
      const p = f.pixels[y * f.w + x];
      if ((p & 0x80) && (p & 3)) blinks = true;
      let s = y === f.cy && x >= f.cx && x < f.cx + f.cw ? 5 : shade(p, f.inverted, bench.blinkShown);
      const r = f.palette[s * 3], g = f.palette[s * 3 + 1], b = f.palette[s * 3 + 2];
      for (let j = 0; j < scale; j++) {
        let o = ((y * scale + j) * W + x * scale) * 4;
        for (let i = 0; i < scale; i++, o += 4) { d[o] = r; d[o + 1] = g; d[o + 2] = b; d[o + 3] = 255; }
      }
    }
  }
  ctx.putImageData(img, 0, 0);
  card.blinks = blinks;
  card.scale = scale;
  card.drawnAt = performance.now();
  card.drawn++;
}

function lcdMessage(buf) {
  const arrived = performance.now();
  const v = new DataView(buf);
  const card = bench.cards[v.getUint8(1)];
  if (!card) return;
  const w = v.getUint16(2, true), h = v.getUint16(4, true), first = v.getUint16(6, true), count = v.getUint16(8, true);
  let f = card.frame;
  if (!f || f.w !== w || f.h !== h) f = card.frame = { w, h, pixels: new Uint8Array(w * h) };
  f.inverted = (v.getUint8(10) & 1) !== 0;
  f.palette = new Uint8Array(buf, 12, 18).slice();
  f.cx = v.getInt16(30, true); f.cy = v.getInt16(32, true); f.cw = v.getInt16(34, true);
  f.timeMs = v.getUint32(36, true);
  f.pixels.set(new Uint8Array(buf, 40, count * w), first * w);
  draw(card);
  bench.frames++;
  // From the message's arrival to the canvas drawn, for the benchmark (the last 10000).
  bench.drawMs.push(performance.now() - arrived);
  if (bench.drawMs.length > 10000) bench.drawMs.shift();
}

// The video display's 80 x 25 text screen, in its attributes' colours, the cursor underlined.
function screenMessage(buf) {
  const b = new Uint8Array(buf);
  const card = bench.cards[b[1]];
  if (!card) return;
  const chars = b.subarray(2, 2002), attrs = b.subarray(2002, 4002), cr = b[4002], cc = b[4003];
  const pre = card.screenBox;
  pre.textContent = "";
  for (let r = 0; r < 25; r++) {
    let c = 0;
    while (c < 80) {
      const a = attrs[r * 80 + c];
      let text = "";
      const start = c;
      while (c < 80 && attrs[r * 80 + c] === a && !(r === cr && c === cc)) text += CP437[chars[r * 80 + c++]];
      if (c === start) text = CP437[chars[r * 80 + c++]];
      const span = el("span", {}, text);
      span.style.color = PC_COLOURS[a & 15];
      span.style.background = PC_COLOURS[(a >> 4) & 7];
      if (r === cr && start === cc) span.style.textDecoration = "underline";
      pre.append(span);
    }
    pre.append("\n");
  }
  card.screenText = Array.from({ length: 25 }, (_, r) =>
    Array.from(chars.subarray(r * 80, r * 80 + 80), ch => CP437[ch]).join("").trimEnd()).join("\n");
  pre.style.display = "";
}

function keyScript(e) {
  const names = { Enter: "enter", Escape: "esc", Tab: "tab", Backspace: "bs", ArrowUp: "up", ArrowDown: "down",
    ArrowLeft: "left", ArrowRight: "right", Home: "home", End: "end", PageUp: "pgup", PageDown: "pgdn",
    Insert: "ins", Delete: "del" };
  const fkey = /^F([1-9]|1[0-2])$/.exec(e.key);
  if (fkey) {
    const mod = e.altKey ? "alt-" : e.ctrlKey ? "ctrl-" : e.shiftKey ? "shift-" : "";
    return "{" + mod + "f" + fkey[1] + "}";
  }
  if (names[e.key]) return "{" + names[e.key] + "}";
  if (e.key.length !== 1) return null;
  const c = e.key;
  if ((e.ctrlKey || e.altKey) && /^[a-zA-Z0-9]$/.test(c)) {
    if (e.ctrlKey && /^[a-zA-Z]$/.test(c)) return "{ctrl-" + c.toLowerCase() + "}";
    if (e.altKey) return "{alt-" + c.toLowerCase() + "}";
  }
  if (c === "{") return "{lbrace}";
  if (c === "}") return "{rbrace}";
  return c;
}

function buildCard(info, i) {
  const card = { index: i, info, frame: null, drawn: 0, blinks: false, held: new Set() };
  const state = el("span", { class: "state" }, "");
  const canvas = el("canvas", { class: "lcd", tabindex: "0", title: "click here to type to the card" });
  const typed = e => {
    const s = keyScript(e);
    if (s === null) return;
    e.preventDefault();
    send(i, "keys", s);
  };
  canvas.addEventListener("keydown", typed);
  const prog = el("input", { list: "programs", placeholder: "program", size: "12", class: "program" });
  const args = el("input", { placeholder: "arguments", size: "18", class: "args" });
  const pace = el("input", { value: "real", size: "6", class: "pace", title: "real, virtual or a factor" });
  const button = (label, cls, fn) => el("button", { class: cls, onclick: fn }, label);
  const runBox = el("div", { class: "row" }, prog, args,
    button("Run", "run", () => send(i, "run", prog.value, ...args.value.split(/\s+/).filter(a => a))),
    button("Stop", "stop", () => send(i, "stop")),
    button("Reset", "reset", () => send(i, "reset")),
    button("Pause", "pause", () => send(i, "pause")),
    button("Go on", "go", () => send(i, "go")),
    el("label", {}, "pace "), pace, button("Set", "setpace", () => send(i, "pace", pace.value)),
    el("a", { href: "card/" + i + "/lcd.png", download: "lcd.png", class: "png" }, "Save PNG"),
    button("Record GIF", "record", () => {
      if (card.recording) send(i, "record-end"); else send(i, "record");
    }),
    el("a", { href: "card/" + i + "/record.gif", download: "record.gif", class: "gif", style: "display:none" }, "Save GIF"));
  const consoleBox = el("div", { class: "console", tabindex: "0", title: "click here to type to the program" });
  consoleBox.addEventListener("keydown", typed);
  const screenBox = el("pre", { class: "screen", tabindex: "0", title: "the video display: click here to type", style: "display:none" });
  screenBox.addEventListener("keydown", typed);
  if (info.pc) canvas.style.display = "none";
  const notes = el("div", { class: "notes" });
  const inputs = el("div", { class: "inputs" });
  const addSlider = (name, max, shown) => {
    const val = el("span", {}, "");
    const r = el("input", { type: "range", min: "0", max: String(max), value: "0", class: "slider", "data-input": name });
    r.addEventListener("input", () => { val.textContent = shown(r.value); send(i, "input", name + "=" + r.value); });
    inputs.append(el("label", {}, name), r, val);
  };
  for (let a = 0; a < info.adc; a++) addSlider("adc." + a, 65535, v => v);
  if (info.adc) addSlider("temp", 65535, v => v);
  const script = el("input", { placeholder: "adc.0=sine 1.8V 1V 2s   or   keys={f1}", size: "36", class: "script" });
  const scriptBox = el("div", { class: "row" }, script, button("Send", "send", () => {
    const v = script.value, eq = v.indexOf("=");
    if (v.startsWith("keys=")) send(i, "keys", v.slice(5));
    else if (eq > 0) send(i, "input", v);
  }));
  const pad = el("div", { class: "keypad" });
  if (!info.pc) for (let r = 0; r < 6; r++) for (let c = 0; c < 6; c++) {
    const b = el("button", { class: "pad", "data-pad": r + "," + c, title: "shift-click holds it for a chord" }, r + "," + c);
    const key = r + "," + c;
    let downAt = 0;
    const down = () => {
      if (card.held.has(key)) return;
      card.held.add(key); b.classList.add("down"); downAt = performance.now();
      send(i, "pad", r, c, "down");
    };
    // A click is a press as long as a finger's: the key stays down 120 ms at least, as the card's scan expects.
    const up = () => {
      if (!card.held.has(key)) return;
      card.held.delete(key);
      setTimeout(() => { b.classList.remove("down"); send(i, "pad", r, c, "up"); }, Math.max(0, 120 - (performance.now() - downAt)));
    };
    b.addEventListener("mousedown", e => { if (e.shiftKey && card.held.has(key)) { up(); return; } down(); card.latch = e.shiftKey; });
    b.addEventListener("mouseup", () => { if (!card.latch) up(); });
    b.addEventListener("mouseleave", () => { if (!card.latch) up(); });
    pad.append(b);
  }
  // The serial lines a run may have on the page: its far end is a pane here.
  const lineNames = info.pc ? ["COM1", "COM2", "COM3", "COM4"] : ["SCU"];
  const lineChoice = el("div", { class: "row" }, el("label", {}, "lines on this page:"));
  const lineBoxes = [];
  for (const n of lineNames) {
    const box = el("input", { type: "checkbox", class: "line-" + n, "data-line": n });
    box.addEventListener("change", () => send(i, "lines", ...lineBoxes.filter(b => b.checked).map(b => b.dataset.line)));
    lineBoxes.push(box);
    lineChoice.append(el("label", {}, box, n));
  }
  const linePanes = el("div", { class: "lines" });
  card.panes = {};
  card.showLines = names => {
    if (names.join() === Object.keys(card.panes).join()) return;
    linePanes.textContent = "";
    card.panes = {};
    for (const n of names) {
      const out = el("div", { class: "console line-out", "data-line": n });
      const input = el("input", { class: "line-in", "data-line": n, size: "40", placeholder: "typed to " + n + " (Enter sends CR)" });
      input.addEventListener("keydown", e => {
        if (e.key !== "Enter") return;
        send(i, "send", n, input.value + "\r");
        input.value = "";
      });
      linePanes.append(el("div", { class: "line" }, el("b", {}, n), out, input));
      card.panes[n] = out;
    }
  };
  const panel = el("section", { class: "card", id: "card" + i },
    el("h2", {}, info.dir + " (" + info.model + ")", state), canvas, runBox, lineChoice, notes, screenBox, consoleBox, linePanes,
    el("div", { class: "row" }, el("div", { class: "inputs-box" }, inputs, scriptBox), pad));
  Object.assign(card, { panel, canvas, state, consoleBox, notes, screenBox });
  return card;
}

function message(m) {
  const card = bench.cards[Number(m.card)];
  if (m.t === "hello") {
    const main = document.getElementById("cards");
    main.textContent = "";
    bench.programs = m.programs;
    const list = el("datalist", { id: "programs" });
    for (const p of m.programs) list.append(el("option", { value: p }));
    main.append(list);
    bench.cards = m.cards.map(buildCard);
    for (const c of bench.cards) main.append(c.panel);
  } else if (m.t === "line" && card && card.panes[m.line]) {
    const c = card.panes[m.line];
    c.textContent += m.text;
    if (c.textContent.length > 100000) c.textContent = c.textContent.slice(-50000);
    c.scrollTop = c.scrollHeight;
  } else if (m.t === "status" && card) {
    if (m.started) card.showLines(m.lines);  // kept after the run ends, until the next
    card.running = m.running;
    card.state.textContent = m.running ? "a program is running" + (m.program && m.started ? " (" + m.program + ")" : "")
                                       : m.started ? "starting " + m.program : "no program is running";
  } else if (m.t === "out" && card) {
    const c = card.consoleBox;
    c.textContent += m.text;
    if (c.textContent.length > 100000) c.textContent = c.textContent.slice(-50000);
    c.scrollTop = c.scrollHeight;
  } else if (m.t === "exit" && card) {
    card.exitCode = m.code;
    card.notes.textContent = m.program + " ended with exit code " + m.code;
  } else if (m.t === "note" && card) {
    card.notes.textContent = m.text;
    const rec = card.panel.querySelector(".record");
    if (m.ok && m.text === "recording") { card.recording = true; rec.textContent = "End recording"; }
    if (m.ok && m.text.startsWith("recorded")) { card.recording = false; rec.textContent = "Record GIF"; }
  } else if (m.t === "recorded" && card) {
    card.panel.querySelector(".gif").style.display = "";
  }
}

function connect() {
  const ws = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + location.pathname + "ws");
  ws.binaryType = "arraybuffer";
  ws.onopen = () => { document.getElementById("link").textContent = "connected"; };
  ws.onmessage = e => {
    if (typeof e.data === "string") message(JSON.parse(e.data));
    else if (new Uint8Array(e.data)[0] === 2) screenMessage(e.data);
    else lcdMessage(e.data);
  };
  ws.onclose = () => {
    document.getElementById("link").textContent = "the server has gone; trying again...";
    setTimeout(connect, 1000);
  };
  bench.socket = ws;
}

bench.blinkShown = true;
setInterval(() => {
  bench.blinkShown = !bench.blinkShown;
  for (const c of bench.cards) if (c.blinks) draw(c);
}, 500);
window.addEventListener("resize", () => { for (const c of bench.cards) draw(c); });
connect();
