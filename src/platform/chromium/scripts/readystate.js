// How far the document has loaded: "loading", "interactive" or "complete".
function () {
    return document.readyState;
}
