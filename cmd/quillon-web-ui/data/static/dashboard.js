// Live output status: the status service sends small JSON objects such as
// {"vid_res":"1920x1080"}; each member fills the cells marked with its key.
(function () {
  "use strict";
  var box = document.getElementById("live");
  var state = document.getElementById("live-state");
  if (!box || !("WebSocket" in window)) return;
  var addresses = [box.dataset.wsPrimary, box.dataset.wsBackup].filter(Boolean);
  if (addresses.length === 0) return;
  var next = 0;

  function show(text, live) {
    state.textContent = text;
    state.classList.toggle("live", live);
  }

  function apply(message) {
    Object.keys(message).forEach(function (key) {
      var cells = box.querySelectorAll('[data-status-key="' + CSS.escape(key) + '"]');
      cells.forEach(function (cell) { cell.textContent = String(message[key]); });
    });
  }

  function connect() {
    var socket = new WebSocket(addresses[next % addresses.length]);
    socket.onopen = function () { show("live", true); };
    socket.onmessage = function (event) {
      try {
        var message = JSON.parse(event.data);
        if (message && typeof message === "object") apply(message);
      } catch (e) { /* not a status message */ }
    };
    socket.onclose = function () {
      show("offline", false);
      next += 1;  // try the other address next time
      window.setTimeout(connect, 3000);
    };
  }
  connect();
})();
