import { listen } from '/assets/event-prueba00.js';
listen('sibra://estado', ({ payload }) => {
  document.getElementById('caja').textContent = `Sibra · ${payload?.estado ?? ''}`;
});
