// Resolves once the page has drawn itself twice at its new size and had a moment more: lazy
// pictures and intersection observers have then seen what came into view, and so have loaders that
// wait a little after a resize.
function () {
    return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100))));
}
