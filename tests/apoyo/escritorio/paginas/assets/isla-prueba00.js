import { listen, emit, invoke } from '/assets/event-prueba00.js';
const caja = document.getElementById('caja');
// Every event this page got, for the tests.
window.__recibidos = [];
listen('sibra://estado', ({ event, payload }) => {
  window.__recibidos.push({ event, payload });
  caja.textContent = String(payload?.estado ?? '');
  invoke('prueba_recibido', { ventana: 'isla', event, payload }).catch(() => {});
});
listen('prueba://responder', ({ payload }) => {
  if (payload?.ventana === 'isla') emit(payload.evento, payload.payload);
});
