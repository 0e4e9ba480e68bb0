// Before a document is printed: Chromium never finishes printing a list item whose marker stands
// beside an inline box that holds only a block without lines (<li><a><div></div></a></li>, a logo
// drawn by a background). Each block in an inline box within a list item becomes the root of a
// formatting context of its own, which it prints the same as, but for margins that no longer
// collapse through it.
function () {
    const inListItem = element => {
        for (let at = element.parentElement; at; at = at.parentElement) {
            if (getComputedStyle(at).display.includes('list-item'))
                return true;
        }
        return false;
    };
    for (const element of document.querySelectorAll('body *')) {
        const parent = element.parentElement;
        if (getComputedStyle(element).display === 'block' && getComputedStyle(parent).display === 'inline' &&
            inListItem(element))
            element.style.setProperty('display', 'flow-root');
    }
    return true;
}
