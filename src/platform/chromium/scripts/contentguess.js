// Where the main content of a page that marks none is: the element that holds what an article
// reader (Mozilla's Readability, as in Firefox's Reader View) takes for the page's text, as its index
// among the elements of the body (document.body.querySelectorAll('*')); null when the page marks
// its main content, or when the reader finds none, or none narrower than the body.
//
// The reader runs on a copy of the document, so the page is only read; each element of the copy
// carries its index, and the elements that the reader keeps lead back to the page's own.
function () {
    // @include maincontent.js

    const body = document.body;
    if (!body || markedMainContent(body))
        return null;

    // @include thirdparty/readability/Readability.js

    const INDEX = 'data-quiltpage-index';
    const copy = document.cloneNode(true);
    if (!copy.body)
        return null;
    copy.body.querySelectorAll('*').forEach((element, index) => element.setAttribute(INDEX, index));
    let article = null;
    try {
        article = new Readability(copy, {keepClasses: true}).parse();
    } catch (e) {
        return null;
    }
    if (!article || !article.content)
        return null;
    const kept = new DOMParser().parseFromString(article.content, 'text/html');
    const elements = body.querySelectorAll('*');
    // The outermost elements it kept, and the page's element that holds them all.
    const outermost = [...kept.querySelectorAll('[' + INDEX + ']')]
                          .filter(element => !element.parentElement.closest('[' + INDEX + ']'))
                          .map(element => elements[Number(element.getAttribute(INDEX))])
                          .filter(element => element);
    if (outermost.length === 0)
        return null;
    let holder = outermost[0];
    for (const element of outermost.slice(1)) {
        while (holder && !holder.contains(element))
            holder = holder.parentElement;
    }
    if (!holder || holder === body || !body.contains(holder))
        return null;
    return [...elements].indexOf(holder);
}
