// Settings page: selections show the stored words, and uploads report how far
// they have gone before the answer page replaces this one.
(function () {
  "use strict";
  document.querySelectorAll("select[data-current]").forEach(function (select) {
    var stored = select.dataset.current;
    if (stored === "") return;
    var known = Array.prototype.some.call(select.options, function (o) { return o.value === stored; });
    if (!known) {
      // A word stored by other means is shown, and kept when posted again.
      var option = document.createElement("option");
      option.value = stored;
      option.textContent = stored;
      select.appendChild(option);
    }
    select.value = stored;
  });

  var reboot = document.getElementById("reboot-form");
  if (reboot) {
    reboot.addEventListener("submit", function (event) {
      if (!window.confirm("Restart the device now?")) event.preventDefault();
    });
  }

  var bar = document.getElementById("upload-progress");
  var state = document.getElementById("upload-state");
  if (!bar || !("FormData" in window)) return;
  document.querySelectorAll("form[data-upload]").forEach(function (form) {
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var data = new FormData(form);
      data.append("button", event.submitter ? event.submitter.value : "");
      var request = new XMLHttpRequest();
      request.open("POST", form.action);
      request.upload.onprogress = function (e) {
        if (!e.lengthComputable) return;
        bar.hidden = false;
        bar.value = Math.floor((e.loaded * 100) / e.total);
        state.textContent = "Uploaded " + bar.value + " %";
      };
      request.onload = function () {
        var answer = new URL(request.responseURL || form.action, window.location.href);
        if (answer.pathname !== "/settings") {
          window.location.assign(answer.href);
          return;
        }
        document.open();
        document.write(request.responseText);
        document.close();
      };
      request.onerror = function () { state.textContent = "The upload failed."; };
      form.querySelectorAll("button").forEach(function (b) { b.disabled = true; });
      state.textContent = "Uploading...";
      request.send(data);
    });
  });
})();
