// Installed by the WebView2 view in every document before its own scripts: the page's side of the
// bridge. `window.__sibra.enviar(texto)` posts the page's message and returns the promise of its
// reply, matched by id; everything else the host posts is an event for the page's own receiver
// `window.__sibra.recibir`, which the page's module script defines later than this runs: until then
// the events wait here, in order.
(() => {
  const vista = window.chrome && window.chrome.webview;
  if (!vista || (window.__sibra && window.__sibra.enviar)) return;
  const pendientes = new Map();
  const cola = [];
  let siguiente = 1;
  let receptor = null;
  const vaciar = () => {
    while (cola.length && typeof receptor === 'function') {
      const m = cola.shift();
      try { receptor(m); } catch (e) { console.error(e); }
    }
  };
  const sibra = window.__sibra || {};
  Object.defineProperty(sibra, 'recibir', {
    configurable: true, enumerable: true,
    get: () => receptor,
    set: (f) => { receptor = f; queueMicrotask(vaciar); },
  });
  sibra.enviar = (texto) => new Promise((resolver, rechazar) => {
    const id = siguiente++;
    pendientes.set(id, { resolver, rechazar });
    try {
      vista.postMessage(JSON.stringify({ id, texto: String(texto) }));
    } catch (e) {
      pendientes.delete(id);
      rechazar(String(e && e.message ? e.message : e));
    }
  });
  window.__sibra = sibra;
  vista.addEventListener('message', (e) => {
    if (typeof e.data !== 'string') return;
    let o = null;
    try { o = JSON.parse(e.data); } catch { return; }
    if (o && o.tipo === 'respuesta') {
      const p = pendientes.get(o.id);
      if (!p) return;
      pendientes.delete(o.id);
      if (o.bien) p.resolver(o.texto); else p.rechazar(o.texto);
      return;
    }
    cola.push(e.data);
    vaciar();
  });
})();
