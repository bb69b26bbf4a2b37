import { listen, emit, invoke } from '/assets/event-prueba00.js';
const caja = document.getElementById('caja');
// Every event this page got, for the tests.
window.__recibidos = [];
listen('sibra://rescate-texto', ({ event, payload }) => {
  window.__recibidos.push({ event, payload });
  caja.textContent = String(payload?.texto ?? '');
  invoke('prueba_recibido', { ventana: 'rescate', event, payload }).catch(() => {});
});
listen('prueba://responder', ({ payload }) => {
  if (payload?.ventana === 'rescate') emit(payload.evento, payload.payload);
});
