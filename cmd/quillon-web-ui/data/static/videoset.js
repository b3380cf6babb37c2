// Fills the source pickers from the finder's list and shows each stored
// setting in its list. Source names come from the network: they arrive as one
// JSON string, are parsed here, and only ever reach the page as text.
(function () {
  "use strict";
  var sources = {};
  try {
    var holder = document.getElementById("ndi-sources");
    var text = holder ? JSON.parse(holder.textContent) : "";
    var parsed = text ? JSON.parse(text) : {};
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) sources = parsed;
  } catch (e) { /* no usable list: the pickers stay empty */ }

  document.querySelectorAll("form.source-form").forEach(function (form) {
    var pick = form.querySelector("select.source-pick");
    var name = form.querySelector('[data-role="name"]');
    var address = form.querySelector('[data-role="address"]');
    Object.keys(sources).forEach(function (key) {
      var option = document.createElement("option");
      option.value = key;
      option.textContent = key;
      if (key === name.value) option.selected = true;
      pick.appendChild(option);
    });
    pick.addEventListener("change", function () {
      if (pick.value === "") return;
      name.value = pick.value;
      address.value = String(sources[pick.value]);
    });
  });

  document.querySelectorAll("select[data-current]").forEach(function (select) {
    var current = select.dataset.current;
    if (current === "") return;
    var known = Array.prototype.some.call(select.options, function (o) { return o.value === current; });
    if (!known) {
      var option = document.createElement("option");
      option.value = current;
      option.textContent = current;
      select.appendChild(option);
    }
    select.value = current;
  });
})();
