// Stand-in page of a build made without the front end: asks the back end for
// its state through whichever bridge the page finds and shows the answer.
const windowBridge = window.webkit?.messageHandlers?.vestrano;

async function invoke(name, args = {}) {
  if (windowBridge) {
    const reply = await windowBridge.postMessage({ name, args });
    if (reply.ok) return reply.value;
    throw reply.error;
  }
  const token = new URLSearchParams(location.hash.slice(1)).get("token") ?? "";
  const response = await fetch(`/invoke/${encodeURIComponent(name)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Vestrano-Token": token },
    body: JSON.stringify(args),
  });
  const body = await response.json();
  if (response.ok) return body;
  throw body;
}

const out = document.getElementById("state");
invoke("get_state").then(
  (value) => { out.textContent = "get_state: " + JSON.stringify(value, null, 2); },
  (error) => { out.textContent = "get_state rechazado: " + JSON.stringify(error, null, 2); },
);
