// Puts the page back where it was scrolled to.
function (x, y) {
    scrollTo(x, y);
}
