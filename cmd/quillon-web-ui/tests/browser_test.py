#!/usr/bin/python3
"""A person's walk through the web UI in a real browser (headless Chromium).

Logs in through the form, looks at the dashboard, switches the network page to
DHCP with a fallback address, drives the outputs page against the running
decoder (source change, failover, frame capture, source search, names from the
network shown only as text), chooses video parameters, sets NDI and display
settings, uploads an NDI file and an update package (followed on the update
page through the update runner and websocket relay stand-ins), changes the
password, logs out, logs in with the new password and restarts the device. A
screenshot of every page is kept in the artefact folder. Exits 77 (skipped)
when Chromium or Selenium is missing.

usage: browser_test.py <web-ui program> <hash program> <data dir> <stand-in dir> <artefact dir>

QUILLON_TEST_EMULATOR (blank-separated words) runs this tree's programs under an
emulator, as a cross build's tests do; the browser always runs natively.
"""
import os
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../testing/python"))
from headless_browser import (EMULATOR, SKIP, free_port, move_websocket_port,  # noqa: E402
                              prepare_webui_root, selenium_or_reason, start_chromium)


def wait_until_serving(port, server, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if server.poll() is not None:
            raise RuntimeError("the web UI ended early")
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{port}/static/style.css", timeout=1)
            return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("the web UI did not start")


# The running system behind the outputs page: NDI test sources, the finder's
# list, the dual-output decoder, and the finder unit's host stand-in.
OUTPUT_SOURCES = ("STUDIO (Camera 1)", "STUDIO (Camera 2)")
HOSTILE_NAME = 'EVIL "q" </script><img src=x onerror=window.__pwned=1>\n\'a\''
LATE_SOURCE = "STUDIO (Camera 3)"


def wait_for_file_text(path, text, seconds=60, start=0):
    """Waits until the file holds text after position start; returns the
    position just past it."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with open(path, errors="replace") as f:
                content = f.read()
            at = content.find(text, start)
            if at >= 0:
                return at + len(text)
        except OSError:
            pass
        time.sleep(0.2)
    raise RuntimeError(f"timed out waiting for {text!r} in {path}")


def file_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def start_outputs_system(build, root, env, artefacts, standin_dir):
    """Starts the sources, the finder and the decoder; returns their processes
    and the log path of each source."""
    procs, logs = [], {}
    source_bin = os.path.join(build, "standins/ndi/test-source/ndi-test-source")

    def source(name, *extra):
        log = os.path.join(artefacts, f"source-{len(logs) + 1}.log")
        logs[name] = log
        procs.append(subprocess.Popen(EMULATOR + [source_bin, "--name", name, "--no-audio", *extra], env=env,
                                      stdout=open(log, "w"), stderr=subprocess.STDOUT))
        wait_for_file_text(log, "ready ")

    source(OUTPUT_SOURCES[0], "--video", "1920x1080", "--rate", "30000/1000")
    source(OUTPUT_SOURCES[1], "--video", "1280x720", "--rate", "60000/1001")
    source(HOSTILE_NAME, "--no-video")
    subprocess.run(EMULATOR + [env["QUILLON_FINDER_APP"], "-rs"], env=env, check=True, capture_output=True, timeout=60)
    # The late source is found only by a search from the page.
    source(LATE_SOURCE, "--no-video")

    etc = os.path.join(root, "etc")
    for name, text in (("quillon-source1-name", OUTPUT_SOURCES[0]),
                       ("quillon-source1-name-decfailover", "None"),
                       ("quillon-source2-name", "None"),
                       ("quillon-source2-name-decfailover", HOSTILE_NAME)):
        with open(os.path.join(etc, name), "w") as f:
            f.write(text)
    for splash in ("black.encoded", "still.encoded"):
        shutil.copy(os.path.join(build, "share/splash", splash), etc)
    with open(os.path.join(root, "dev/mem"), "wb") as f:
        f.truncate(0x44000000)
    os.symlink(os.path.join(os.path.dirname(standin_dir), "source-finder-unit"),
               os.path.join(root, "var/standin/systemctl.run.QuillonRestartSourceFinder"))
    decoder_log = os.path.join(artefacts, "vandor-decode-app.log")
    procs.append(subprocess.Popen(EMULATOR + [os.path.join(build, "dual/app/vandor-decode-app")], env=env,
                                  stdout=open(decoder_log, "w"), stderr=subprocess.STDOUT))
    wait_for_file_text(logs[OUTPUT_SOURCES[0]], "connections 1")
    return procs, logs


def stop_outputs_system(procs):
    for proc in reversed(procs):
        if proc.poll() is None:
            proc.send_signal(signal.SIGINT)
    for proc in procs:
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def walk_outputs_page(browser, wait, shot, root, logs, sources):
    """Output 1 follows the page: a new source, a failover source used when the
    main one leaves, a captured frame; a search finds a new source."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as ec
    from selenium.webdriver.support.ui import Select

    def submit(button_id):
        button = browser.find_element(By.ID, button_id)
        button.click()
        wait.until(ec.staleness_of(button))
        wait.until(ec.title_contains("Videoset"))

    def picker_names(picker_id):
        return browser.execute_script(
            "return Array.from(document.getElementById(arguments[0]).options)"
            ".map(function (o) { return o.textContent; });", picker_id)

    browser.find_element(By.LINK_TEXT, "Outputs").click()
    wait.until(ec.title_contains("Videoset"))
    assert browser.find_element(By.ID, "hdmi1-current-name").text == OUTPUT_SOURCES[0]
    # A name from the network is only ever text: in the pickers and the page.
    names = picker_names("hdmi1-source-pick")
    assert HOSTILE_NAME in names, names
    assert LATE_SOURCE not in names, names
    # The page's escaping shows a line break as a blank.
    assert browser.find_element(By.ID, "hdmi2-fo-current-name").get_attribute("textContent") \
        == HOSTILE_NAME.replace("\n", " ")
    assert browser.execute_script("return document.images.length") == 0
    assert browser.execute_script("return window.__pwned === undefined")
    shot("6-outputs")

    # Output 1 to camera 2: the decoder leaves camera 1 and connects to camera 2.
    camera1_log, camera2_log = logs[OUTPUT_SOURCES[0]], logs[OUTPUT_SOURCES[1]]
    mark = file_size(camera1_log)
    Select(browser.find_element(By.ID, "hdmi1-source-pick")).select_by_visible_text(OUTPUT_SOURCES[1])
    assert browser.find_element(By.ID, "hdmi1_source_ip").get_attribute("value").startswith("127.")
    submit("change-hdmi1-source")
    assert browser.find_element(By.ID, "hdmi1-current-name").text == OUTPUT_SOURCES[1]
    wait_for_file_text(camera2_log, "connections 1")
    wait_for_file_text(camera1_log, "connections 0", start=mark)
    shot("7-outputs-source-changed")

    # Failover to camera 1 when camera 2 leaves the network. The failover
    # receiver connects as soon as it is named; the output plays camera 1's
    # 1080-line pictures only once camera 2 has gone.
    mark = file_size(camera1_log)
    Select(browser.find_element(By.ID, "fo-source-pick")).select_by_visible_text(OUTPUT_SOURCES[0])
    submit("change-fo-source")
    assert browser.find_element(By.ID, "fo-current-name").text == OUTPUT_SOURCES[0]
    wait_for_file_text(camera1_log, "connections 1", start=mark)
    status = os.path.join(root, "etc/quillon-dec1-status.json")
    wait_for_file_text(status, '"video_rez":"1280x720"')
    sources[1].send_signal(signal.SIGHUP)
    wait_for_file_text(camera2_log, "withdrawn")
    wait_for_file_text(status, '"video_rez":"1920x1080"')

    # A frame capture of output 1 leaves the captured frame files.
    captured = os.path.join(root, "etc/dec1_captured_frame.encoded")
    submit("hdmi1-capture")
    deadline = time.time() + 60
    while not (os.path.exists(captured) and os.path.getsize(captured) > 0):
        assert time.time() < deadline, "no captured frame"
        time.sleep(0.2)
    assert not os.path.exists(os.path.join(root, "tmp/quillon-dec1-cap"))

    # A search through the finder unit finds the late source.
    submit("hdmi1-search")
    with open(os.path.join(root, "etc/ndi_src_find_param")) as f:
        assert f.read() == "-run"
    browser.find_element(By.LINK_TEXT, "Outputs").click()
    wait.until(ec.title_contains("Videoset"))
    assert LATE_SOURCE in picker_names("hdmi2-source-pick")
    shot("8-outputs-searched")


ALERT_BORDER = "rgb(179, 38, 30)"


def check_dashboard_layout(browser, shot):
    """Both outputs show whole inside their card, and the page never scrolls
    sideways, on a laptop, a large screen and a phone."""
    browser.execute_script(
        "document.querySelector('[data-status-key=cp2]').textContent ="
        " 'STUDIO-PRODUCTION-HOST (Camera Number One)';")
    for width in (1366, 1920, 390):
        browser.set_window_size(width, 1000)
        table_right, card_right, page_width, view_width = browser.execute_script(
            "var t = document.querySelector('#live table').getBoundingClientRect();"
            "var c = document.getElementById('live').getBoundingClientRect();"
            "return [t.right, c.right, document.documentElement.scrollWidth,"
            " document.documentElement.clientWidth];")
        assert table_right <= card_right, (width, table_right, card_right)
        assert page_width <= view_width, (width, page_width, view_width)
        shot(f"2-dashboard-{width}")
    browser.set_window_size(412, 915)


def walk_video_page(browser, wait, shot, root):
    """Chooses video parameters: the parameter file gets the chosen leaf's
    parameters and the static values."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions as ec

    browser.find_element(By.LINK_TEXT, "Video").click()
    wait.until(ec.title_contains("Video"))
    browser.find_element(By.CSS_SELECTOR, 'input[data-path="video-param-grp-720p"]').click()
    assert not browser.find_element(
        By.CSS_SELECTOR, 'input[data-path="video-param-grp-1080p-60"]').is_displayed()
    shot("9-video")
    apply = browser.find_element(By.ID, "video-apply")
    apply.click()
    wait.until(ec.staleness_of(apply))
    wait.until(ec.text_to_be_present_in_element((By.ID, "video-form-path-shown"),
                                                "video-param-grp-720p"))
    with open(os.path.join(root, "etc/quillon-params")) as f:
        assert f.read() == "-f 720p -a hdmi\n"


NEW_PASSWORD = "changed-in-the-walk"
# The update page's progress port, which a running system holds: the walk's
# relay listens on a free port and the browser is moved there.
UPDATE_PORT = 6789


class Walk:
    """What the walk's steps share."""

    def __init__(self, **parts):
        self.__dict__.update(parts)

    def read(self, path):
        with open(os.path.join(self.root, path), "rb") as f:
            return f.read()

    def set_field(self, field, value):
        element = self.browser.find_element(self.By.ID, field)
        element.clear()
        element.send_keys(value)

    def choose(self, field, value):
        from selenium.webdriver.support.ui import Select
        Select(self.browser.find_element(self.By.ID, field)).select_by_value(value)

    def press(self, button):
        """Presses a button whose answer is a new page, and waits for it."""
        element = self.browser.find_element(self.By.ID, button)
        element.click()
        self.wait.until(self.ec.staleness_of(element))


def prepare_update_units(build, root, env, standin_dir):
    """The stand-in systemctl runs the unit stand-ins of the update runner
    (paced so the browser can follow it) and of the reboot request."""
    units = os.path.dirname(standin_dir)
    for unit, script in (("QuillonUpdateRunner", "update-runner-unit"),
                         ("QuillonRebootRequest", "reboot-request-unit")):
        os.symlink(os.path.join(units, script),
                   os.path.join(root, "var/standin", "systemctl.run." + unit))
    env["QUILLON_UPDATE_RUNNER_APP"] = os.path.join(build, "standins/system/quillon-update-runner")
    env["QUILLON_UPDATE_STEP_MS"] = "1500"


def start_update_relay(build, root, artefacts, port):
    """The relay serves the update runner's progress on port, to which the
    browser moves the update page's connections for its own port."""
    fifo = os.path.join(root, "tmp/quillon-update-progress-pipe")
    log = open(os.path.join(artefacts, "ws-relay-update.log"), "w")
    process = subprocess.Popen(EMULATOR + [os.path.join(build, "standins/status/ws-relay"),
                                "--port", str(port), "--fifo", fifo, "--listen", "127.0.0.1"],
                               stdout=log, stderr=subprocess.STDOUT)
    deadline = time.time() + 30
    while not os.path.exists(fifo):
        if process.poll() is not None or time.time() > deadline:
            raise RuntimeError("ws-relay did not start, see ws-relay-update.log")
        time.sleep(0.1)
    return process, log


def walk_settings(w):
    w.browser.find_element(w.By.LINK_TEXT, "Settings").click()
    w.wait.until(w.ec.title_contains("Settings"))
    # Nothing is marked wrong before the user has done anything.
    borders = w.browser.execute_script(
        "return Array.from(document.querySelectorAll('input'))"
        ".map(function (e) { return getComputedStyle(e).borderTopColor; });")
    assert ALERT_BORDER not in borders, borders
    w.choose("rxpm", "Multicast")
    w.choose("ndidisserv", "NDIDisServEn")
    w.set_field("ndidisservip", "10.0.0.9")
    w.press("apply-ndi")
    assert w.read("etc/quillon-ndinet-rx-settings.json") == b'{"Rxpm":"Multicast"}\n'
    assert w.read("etc/quillon-ndinet-find-settings.json") == \
        b'{"NDIDisServ":"NDIDisServEn","NDIDisServIP":"10.0.0.9"}\n'
    # The page shows what was stored.
    assert w.browser.find_element(w.By.ID, "rxpm").get_attribute("value") == "Multicast"

    w.set_field("short_name", "Studio Left")
    w.choose("brightness", "low")
    w.press("apply-display")
    assert w.read("etc/quillon-shortname") == b"Studio Left"
    assert w.read("tmp/quillon-led-display") == b'{"action":"brightness","value":30}'
    assert w.browser.find_element(w.By.ID, "short_name").get_attribute("value") == "Studio "
    assert w.browser.find_element(w.By.ID, "brightness").get_attribute("value") == "low"
    w.shot("10-settings")


def upload_with_progress(w, field, button, path):
    """Uploads a file from the settings page; returns the highest share the
    page's progress bar showed (kept in window.name across the page change)."""
    w.browser.find_element(w.By.LINK_TEXT, "Settings").click()
    w.wait.until(w.ec.title_contains("Settings"))
    w.browser.execute_script(
        "window.name = '0';"
        "var bar = document.getElementById('upload-progress');"
        "new MutationObserver(function () { window.name = String(bar.value); })"
        ".observe(bar, {attributes: true});")
    w.browser.find_element(w.By.ID, field).send_keys(path)
    w.browser.find_element(w.By.ID, button).click()
    w.wait.until(w.ec.none_of(w.ec.title_contains("Settings")))
    return int(float(w.browser.execute_script("return window.name;") or 0))


def walk_uploads(w):
    files = os.path.join(w.root, "browser-files")
    os.makedirs(files, exist_ok=True)
    groups = os.path.join(files, "groups.json")
    with open(groups, "wb") as f:
        f.write(b'"studio"')
    assert upload_with_progress(w, "update_groupfile", "upload-group", groups) == 100
    w.wait.until(w.ec.title_contains("Dashboard"))  # no update under way
    assert w.read("etc/ndi-group.json") == b'"studio"'

    package = os.path.join(files, "fw-9.9.bin")
    body = bytes(range(256)) * (24 * 4096)  # 24 MiB
    with open(package, "wb") as f:
        f.write(body)
    assert upload_with_progress(w, "update_file", "upload-update", package) == 100
    w.wait.until(w.ec.title_contains("Update Progress"))
    assert w.read("tmp/fw-9.9.bin") == body
    w.shot("11-update-progress")
    # The update runner's progress arrives through the relay's websocket.
    WebDriverWait = type(w.wait)
    WebDriverWait(w.browser, 90).until(
        w.ec.text_to_be_present_in_element((w.By.ID, "update-state"), "Update installed."))
    assert w.browser.find_element(w.By.ID, "update-bar").get_attribute("value") == "100"
    w.shot("12-update-installed")
    WebDriverWait(w.browser, 60).until(w.ec.title_contains("Dashboard"))
    assert f"/tmp/fw-9.9.bin {len(body)} " in w.read("var/update/installed").decode()


def walk_password_change(w, old, new):
    w.browser.find_element(w.By.LINK_TEXT, "Settings").click()
    w.wait.until(w.ec.title_contains("Settings"))
    w.set_field("auth_password", old)
    w.set_field("auth_password0", new)
    w.set_field("auth_password1", new)
    w.press("change-password")
    w.wait.until(w.ec.text_to_be_present_in_element((w.By.ID, "message"), "Password changed!"))
    w.shot("13-password-changed")


def walk_login_after_change(w, old, new):
    w.set_field("auth_password", old)
    w.press("login")
    w.wait.until(w.ec.text_to_be_present_in_element((w.By.ID, "message"), "Password invalid"))
    w.set_field("auth_password", new)
    w.browser.find_element(w.By.ID, "login").click()
    w.wait.until(w.ec.title_contains("Dashboard"))


def walk_reboot(w):
    w.browser.find_element(w.By.LINK_TEXT, "Settings").click()
    w.wait.until(w.ec.title_contains("Settings"))
    w.browser.find_element(w.By.ID, "reboot").click()
    w.wait.until(w.ec.alert_is_present()).accept()
    w.wait.until(w.ec.title_contains("Reboot"))
    assert "restarting" in w.browser.find_element(w.By.ID, "message").text
    w.shot("14-reboot")
    w.browser.get(w.base + "/dashboard")
    w.wait.until(w.ec.title_contains("Reboot"))
    requests = os.path.join(w.root, "var/reboot/requests")
    w.wait.until(lambda _: os.path.exists(requests) and open(requests).read().count("\n") == 1)


def main():
    program, hasher, data_src, standin_dir, artefacts = sys.argv[1:6]
    program, hasher = EMULATOR + [program], EMULATOR + [hasher]
    sel, reason = selenium_or_reason()
    if sel is None:
        print("SKIP: " + reason)
        return SKIP
    By, ec = sel.By, sel.ec

    os.makedirs(artefacts, exist_ok=True)
    root = tempfile.mkdtemp(prefix="quillon-browser-")
    data, env = prepare_webui_root(root, data_src, standin_dir, hasher, "open-sesame",
                                   ("etc/network", "etc/dhcp", "dev"))
    answers = {
        "ip-for-iface.out": "10.0.0.5\n",
        "ip.out": "1.2.3.4 via 10.0.0.1 dev eth0 src 10.0.0.5 uid 0\n",
        "avahi-resolve-address.out": "10.0.0.5\tdecoder.local\n",
        "systemctl.out": "active\n",
    }
    for name, text in answers.items():
        with open(os.path.join(root, "var/standin", name), "w") as f:
            f.write(text)
    with open(os.path.join(root, "etc/quillon-video-config.json"), "w") as f:
        f.write('{"Format": {"1080p": {"Rate": {"60": "-f 1080p60"}}, "720p": "-f 720p"}}')
    with open(os.path.join(root, "etc/quillon-video-config-static.json"), "w") as f:
        f.write('{"Audio": ["-a hdmi", "-a off"]}')

    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(program[-1]))))
    env["QUILLON_FINDER_APP"] = os.path.join(build, "finder/quillon-source-find-app")
    prepare_update_units(build, root, env, standin_dir)
    relay, relay_log = None, None
    outputs = []
    port = free_port()
    log = open(os.path.join(artefacts, "webui.log"), "w")
    server = subprocess.Popen(program + ["-port", str(port), "-logtostderr", "-iface", "qtest-none0"],
                              cwd=data, env=env, stdout=log, stderr=subprocess.STDOUT)
    browser = None
    try:
        outputs, source_logs = start_outputs_system(build, root, env, artefacts, standin_dir)
        relay_port = free_port()
        relay, relay_log = start_update_relay(build, root, artefacts, relay_port)
        wait_until_serving(port, server)
        browser = start_chromium(sel, root + "/chromium-profile")
        move_websocket_port(browser, UPDATE_PORT, relay_port)
        wait = sel.WebDriverWait(browser, 60)
        base = f"http://127.0.0.1:{port}"

        def shot(name):
            browser.save_screenshot(os.path.join(artefacts, name + ".png"))

        browser.get(base + "/dashboard")
        wait.until(ec.title_contains("Login"))
        browser.find_element(By.ID, "auth_password").send_keys("wrong password")
        submit = browser.find_element(By.ID, "login")
        submit.click()
        # The answer is a new page: wait for the old one to go first.
        wait.until(ec.staleness_of(submit))
        wait.until(ec.text_to_be_present_in_element((By.ID, "message"), "Password invalid"))
        shot("1-login-refused")

        browser.find_element(By.ID, "auth_password").send_keys("open-sesame")
        browser.find_element(By.ID, "login").click()
        wait.until(ec.title_contains("Dashboard"))
        assert browser.find_element(By.ID, "dash-addr").text == "10.0.0.5"
        assert browser.find_element(By.ID, "engine-status").text == "active"
        shot("2-dashboard")
        check_dashboard_layout(browser, shot)

        browser.find_element(By.LINK_TEXT, "Network").click()
        wait.until(ec.title_contains("Network"))
        browser.find_element(By.ID, "method-dhcp").click()
        assert not browser.find_element(By.ID, "net_gate").is_displayed()
        for field, value in (("net_fallback_address", "192.168.123.5"),
                             ("net_fallback_mask", "255.255.255.0"),
                             ("net_fallback_timeout", "20")):
            element = browser.find_element(By.ID, field)
            element.clear()
            element.send_keys(value)
        shot("3-network-form")
        apply = browser.find_element(By.ID, "apply-address")
        apply.click()
        wait.until(ec.staleness_of(apply))
        wait.until(ec.text_to_be_present_in_element_value((By.ID, "net_fallback_timeout"), "20"))
        shot("4-network-applied")
        with open(os.path.join(root, "etc/quillon-net-fallback.json")) as f:
            stored = f.read()
        assert stored == '{"address":"192.168.123.5","mask":"255.255.255.0","timeout":"20"}\n', stored
        with open(os.path.join(root, "etc/network/interfaces")) as f:
            assert "iface qtest-none0 inet dhcp" in f.read()

        walk_outputs_page(browser, wait, shot, root, source_logs, outputs)
        walk_video_page(browser, wait, shot, root)
        w = Walk(browser=browser, wait=wait, By=By, ec=ec, root=root, base=base, shot=shot)
        walk_settings(w)
        walk_uploads(w)
        walk_password_change(w, "open-sesame", NEW_PASSWORD)

        browser.find_element(By.LINK_TEXT, "Log out").click()
        wait.until(ec.title_contains("Login"))
        shot("5-logged-out")
        browser.get(base + "/dashboard")
        wait.until(ec.title_contains("Login"))
        walk_login_after_change(w, "open-sesame", NEW_PASSWORD)
        walk_reboot(w)
        print(f"browser walk passed; screenshots in {artefacts}")
        return 0
    finally:
        if browser is not None:
            browser.quit()
        server.terminate()
        server.wait(timeout=30)
        stop_outputs_system(outputs)
        if relay is not None:
            relay.terminate()
            relay.wait(timeout=30)
            relay_log.close()
        log.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
