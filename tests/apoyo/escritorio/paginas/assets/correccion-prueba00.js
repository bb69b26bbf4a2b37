import { listen, emit, invoke } from '/assets/event-prueba00.js';
const caja = document.getElementById('caja');
// Every event this page got, for the tests.
window.__recibidos = [];
listen('sibra://correccion-palabra', ({ event, payload }) => {
  window.__recibidos.push({ event, payload });
  caja.textContent = String(payload?.palabra ?? '');
  invoke('prueba_recibido', { ventana: 'correccion', event, payload }).catch(() => {});
});
listen('prueba://responder', ({ payload }) => {
  if (payload?.ventana === 'correccion') emit(payload.evento, payload.payload);
});
