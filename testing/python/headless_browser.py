"""What the browser tests share: headless Chromium through Selenium, a free
port, a page's websocket port moved to a free one, and a fresh root holding the
web UI's pages and a login password."""
import os
import shutil
import socket
import subprocess
import types

SKIP = 77  # CTest's SKIP_RETURN_CODE for a machine without the browser stack
# Words that start this tree's programs: the emulator of a cross build
# (QUILLON_TEST_EMULATOR, blank-separated), or none.
EMULATOR = os.environ.get("QUILLON_TEST_EMULATOR", "").split()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def selenium_or_reason():
    """Selenium's pieces and the browser's paths, or (None, why they cannot run)."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support import expected_conditions as ec
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        return None, "python3-selenium is not installed"
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    if not chromium or not driver_path:
        return None, "chromium or chromium-driver is not installed"
    return types.SimpleNamespace(webdriver=webdriver, Service=Service, By=By, ec=ec,
                                 WebDriverWait=WebDriverWait, chromium=chromium,
                                 driver_path=driver_path), None


def start_chromium(sel, profile_dir):
    """A headless Chromium the size of a phone, with its profile in profile_dir."""
    options = sel.webdriver.ChromeOptions()
    options.binary_location = sel.chromium
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=412,915", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-default-apps",
                f"--user-data-dir={profile_dir}"):
        options.add_argument(arg)
    return sel.webdriver.Chrome(service=sel.Service(sel.driver_path), options=options)


# Wraps the page's WebSocket so that a connection to one port goes to another.
_MOVE_WEBSOCKET_PORT = """(() => {
  const Real = window.WebSocket;
  function Moved(url, protocols) {
    const target = new URL(url, location.href);
    if (target.port === "%d") target.port = "%d";
    return protocols === undefined ? new Real(target.href) : new Real(target.href, protocols);
  }
  Moved.prototype = Real.prototype;
  for (const state of ["CONNECTING", "OPEN", "CLOSING", "CLOSED"]) Moved[state] = Real[state];
  window.WebSocket = Moved;
})();"""


def move_websocket_port(browser, page_port, port):
    """Every page the browser opens from now on connects its websockets for
    page_port (the fixed port a page is given, which a running system holds) to
    port instead. A page that asks for any other port still reaches nothing."""
    browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                            {"source": _MOVE_WEBSOCKET_PORT % (page_port, port)})


def prepare_webui_root(root, data_src, standin_dir, hasher, password, folders=()):
    """Makes root ready for the web UI: the given folders, the stand-in's
    ip-for-iface, a copy of the pages and the password's hash (hasher is the
    hash program's command words). Returns the pages' folder and the
    environment to run this tree's programs in."""
    for sub in ("etc", "tmp", "bin", "var/standin") + tuple(folders):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    os.symlink(os.path.join(standin_dir, "standin"), os.path.join(root, "bin/ip-for-iface"))
    data = os.path.join(root, "webui-data")
    shutil.copytree(data_src, data)
    env = dict(os.environ, QUILLON_ROOT=root, PATH=standin_dir + ":" + os.environ["PATH"])
    hashed = subprocess.run(hasher, input=password + "\n", capture_output=True, text=True,
                            check=True, env=env).stdout
    with open(os.path.join(root, "etc/quillon-default-passwd"), "w") as f:
        f.write(hashed)
    return data, env
