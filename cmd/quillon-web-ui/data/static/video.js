// The video parameters form: choosing an option shows the groups below it;
// sending posts the chosen leaf's parameters and the path of the choice.
(function () {
  "use strict";
  var form = document.getElementById("video-form");
  if (!form) return;

  function visible(element) {
    for (var e = element; e && e !== form; e = e.parentElement)
      if (e.classList.contains("hidden")) return false;
    return true;
  }

  function update() {
    form.querySelectorAll("div.video-sub").forEach(function (sub) {
      var radio = form.querySelector('input[data-path="' + CSS.escape(sub.dataset.parent) + '"]');
      sub.classList.toggle("hidden", !(radio && radio.checked));
    });
  }

  form.addEventListener("change", update);
  form.addEventListener("submit", function () {
    var chosen = Array.prototype.filter.call(
      form.querySelectorAll('input[type="radio"]:checked'), visible);
    var deepest = chosen[chosen.length - 1];
    if (!deepest) return;
    document.getElementById("video-form-path").value = deepest.dataset.path;
    if (deepest.hasAttribute("data-params"))
      document.getElementById("video-app-params").value = deepest.dataset.params;
  });
  update();
})();
