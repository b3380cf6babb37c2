// Shows the fields of the chosen addressing method only; the others are
// disabled so they are neither checked nor sent. Without scripts all fields
// stay visible and the server picks the ones of the chosen method.
(function () {
  "use strict";
  var form = document.getElementById("address-form");
  if (!form) return;
  function update() {
    var chosen = form.querySelector('input[name="net_method"]:checked');
    var method = chosen ? chosen.value : "";
    form.querySelectorAll("fieldset[data-method]").forEach(function (set) {
      var other = method !== "" && set.dataset.method !== method;
      set.classList.toggle("hidden", other);
      set.disabled = other;
    });
  }
  form.addEventListener("change", update);
  update();
})();
