#!/usr/bin/python3
"""A person's walk through the web UI in a real browser (headless Chromium).

Logs in through the form, looks at the dashboard, switches the network page to
DHCP with a fallback address, sets NDI and display settings, uploads an NDI
file and an update package (followed on the update page through the update
runner and the websocket relay stand-ins), changes the password, logs out, logs
in with the new password and restarts the device. A screenshot of every page
is kept in the artefact folder. Exits 77 (skipped) when Chromium or Selenium is
missing.

The stand-ins for the update runner, the reboot unit and the update-progress
relay come from QUILLON_UPDATE_RUNNER, QUILLON_REBOOT_UNIT and QUILLON_WS_RELAY.

usage: browser_test.py <web-ui program> <hash program> <data dir> <stand-in dir> <artefact dir>
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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


NEW_PASSWORD = "changed-in-the-walk"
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


def start_update_services(root, artefacts):
    """The stand-in systemctl starts the update runner and the reboot unit as
    their units would; the relay serves the update progress on its port."""
    hooks = {
        "systemctl.exec.start.QuillonUpdateRunner":
            [os.environ.get("QUILLON_UPDATE_RUNNER", ""), "--step-ms", "1500"],
        "systemctl.exec.start.QuillonRebootRequest": [os.environ.get("QUILLON_REBOOT_UNIT", "")],
    }
    for name, argv in hooks.items():
        if not argv[0]:
            raise RuntimeError("the unit stand-ins are not named in the environment")
        with open(os.path.join(root, "var/standin", name), "w") as f:
            f.write("\n".join(argv) + "\n")
    relay = os.environ.get("QUILLON_WS_RELAY", "")
    if not relay:
        raise RuntimeError("QUILLON_WS_RELAY does not name the websocket relay")
    fifo = os.path.join(root, "tmp/quillon-update-progress-pipe")
    log = open(os.path.join(artefacts, "ws-relay-update.log"), "w")
    process = subprocess.Popen([relay, "--port", str(UPDATE_PORT), "--fifo", fifo,
                                "--listen", "127.0.0.1"], stdout=log, stderr=subprocess.STDOUT)
    deadline = time.time() + 30
    while not os.path.exists(fifo):
        if process.poll() is not None or time.time() > deadline:
            raise RuntimeError("ws-relay did not start, see ws-relay-update.log")
        time.sleep(0.1)
    return process, log


def walk_settings(w):
    w.browser.find_element(w.By.LINK_TEXT, "Settings").click()
    w.wait.until(w.ec.title_contains("Settings"))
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
    w.shot("6-settings")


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
    w.shot("7-update-progress")
    # The update runner's progress arrives through the relay's websocket.
    WebDriverWait = type(w.wait)
    WebDriverWait(w.browser, 90).until(
        w.ec.text_to_be_present_in_element((w.By.ID, "update-state"), "Update installed."))
    assert w.browser.find_element(w.By.ID, "update-bar").get_attribute("value") == "100"
    w.shot("8-update-installed")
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
    w.shot("9-password-changed")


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
    assert "restarting" in w.browser.find_element(w.By.ID, "reboot-state").text
    w.shot("10-reboot")
    w.browser.get(w.base + "/dashboard")
    w.wait.until(w.ec.title_contains("Reboot"))
    requests = os.path.join(w.root, "var/reboot/requests")
    w.wait.until(lambda _: os.path.exists(requests) and open(requests).read().count("\n") == 1)


def main():
    program, hasher, data_src, standin_dir, artefacts = sys.argv[1:6]
    try:
        from selenium import webdriver
        from selenium.webdriver.common.by import By
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.support import expected_conditions as ec
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        print("SKIP: python3-selenium is not installed")
        return SKIP
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    if not chromium or not driver_path:
        print("SKIP: chromium or chromium-driver is not installed")
        return SKIP

    os.makedirs(artefacts, exist_ok=True)
    root = tempfile.mkdtemp(prefix="quillon-browser-")
    for sub in ("etc/network", "etc/dhcp", "tmp", "bin", "var/standin"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    os.symlink(os.path.join(standin_dir, "standin"), os.path.join(root, "bin/ip-for-iface"))
    answers = {
        "ip-for-iface.out": "10.0.0.5\n",
        "ip.out": "1.2.3.4 via 10.0.0.1 dev eth0 src 10.0.0.5 uid 0\n",
        "avahi-resolve-address.out": "10.0.0.5\tdecoder.local\n",
        "systemctl.out": "active\n",
    }
    for name, text in answers.items():
        with open(os.path.join(root, "var/standin", name), "w") as f:
            f.write(text)
    data = os.path.join(root, "webui-data")
    shutil.copytree(data_src, data)
    env = dict(os.environ, QUILLON_ROOT=root, PATH=standin_dir + ":" + os.environ["PATH"])
    hashed = subprocess.run([hasher], input="open-sesame\n", capture_output=True, text=True,
                            check=True, env=env).stdout
    with open(os.path.join(root, "etc/quillon-default-passwd"), "w") as f:
        f.write(hashed)

    relay, relay_log = start_update_services(root, artefacts)
    port = free_port()
    log = open(os.path.join(artefacts, "webui.log"), "w")
    server = subprocess.Popen([program, "-port", str(port), "-logtostderr", "-iface", "qtest-none0"],
                              cwd=data, env=env, stdout=log, stderr=subprocess.STDOUT)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=412,915", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-default-apps",
                f"--user-data-dir={root}/chromium-profile"):
        options.add_argument(arg)
    browser = None
    try:
        wait_until_serving(port, server)
        browser = webdriver.Chrome(service=Service(driver_path), options=options)
        wait = WebDriverWait(browser, 60)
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
        for process in (server, relay):
            process.terminate()
            process.wait(timeout=30)
        log.close()
        relay_log.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
