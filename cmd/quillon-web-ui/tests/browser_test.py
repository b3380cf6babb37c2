#!/usr/bin/python3
"""A person's walk through the web UI in a real browser (headless Chromium).

Logs in through the form, looks at the dashboard, switches the network page to
DHCP with a fallback address, and logs out. A screenshot of every page is kept
in the artefact folder. Exits 77 (skipped) when Chromium or Selenium is missing.

usage: browser_test.py <web-ui program> <hash program> <data dir> <stand-in dir> <artefact dir>

QUILLON_TEST_EMULATOR (blank-separated words) runs the two programs under an
emulator, as a cross build's tests do; the browser always runs natively.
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


def main():
    program, hasher, data_src, standin_dir, artefacts = sys.argv[1:6]
    emulator = os.environ.get("QUILLON_TEST_EMULATOR", "").split()
    program, hasher = emulator + [program], emulator + [hasher]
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
    hashed = subprocess.run(hasher, input="open-sesame\n", capture_output=True, text=True,
                            check=True, env=env).stdout
    with open(os.path.join(root, "etc/quillon-default-passwd"), "w") as f:
        f.write(hashed)

    port = free_port()
    log = open(os.path.join(artefacts, "webui.log"), "w")
    server = subprocess.Popen(program + ["-port", str(port), "-logtostderr", "-iface", "qtest-none0"],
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
        wait = WebDriverWait(browser, 30)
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

        browser.find_element(By.LINK_TEXT, "Log out").click()
        wait.until(ec.title_contains("Login"))
        shot("5-logged-out")
        browser.get(base + "/dashboard")
        wait.until(ec.title_contains("Login"))
        print(f"browser walk passed; screenshots in {artefacts}")
        return 0
    finally:
        if browser is not None:
            browser.quit()
        server.terminate()
        server.wait(timeout=30)
        log.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
