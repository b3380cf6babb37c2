// Update progress: the update service sends JSON objects such as
// {"progress":40,"state":"installing","message":"..."}. When the update has
// ended (or the service is gone) the page is loaded again: the server sends
// the browser on to the dashboard once the update lock is gone.
(function () {
  "use strict";
  var box = document.getElementById("update");
  var bar = document.getElementById("update-bar");
  var state = document.getElementById("update-state");
  if (!box) return;
  var addresses = [box.dataset.wsPrimary, box.dataset.wsBackup].filter(Boolean);
  var next = 0;
  var ended = false;

  function reloadSoon(ms) { window.setTimeout(function () { window.location.reload(); }, ms); }

  function apply(message) {
    if (typeof message.progress === "number") bar.value = message.progress;
    if (typeof message.message === "string") state.textContent = message.message;
    if (message.state === "done" || message.state === "failed") {
      ended = true;
      box.dataset.state = message.state;
      reloadSoon(3000);
    }
  }

  function connect() {
    if (addresses.length === 0 || !("WebSocket" in window)) return;
    var socket = new WebSocket(addresses[next % addresses.length]);
    socket.onmessage = function (event) {
      // One message per line; a frame may carry several.
      String(event.data).split("\n").forEach(function (line) {
        if (line.trim() === "") return;
        try {
          var message = JSON.parse(line);
          if (message && typeof message === "object") apply(message);
        } catch (e) { /* not a progress message */ }
      });
    };
    socket.onclose = function () {
      if (ended) return;
      next += 1;
      window.setTimeout(connect, 2000);
    };
  }
  connect();
  // Without word from the service the page still finds out when the update ends.
  window.setInterval(function () { if (!ended) window.location.reload(); }, 30000);
})();
