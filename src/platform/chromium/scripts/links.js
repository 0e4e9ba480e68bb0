// Where the page's links lead: the href of every HTML <a> and <area> element that has one, of the
// document and of its open shadow trees, as the page resolves it, in document order; and the
// document's own address.
function () {
    const links = [];
    const walk = root => {
        for (const element of root.querySelectorAll('*')) {
            if ((element.localName === 'a' || element.localName === 'area') && element.hasAttribute('href') &&
                element.namespaceURI === 'http://www.w3.org/1999/xhtml')
                links.push(element.href);
            if (element.shadowRoot)
                walk(element.shadowRoot);
        }
    };
    walk(document);
    return {address: document.URL, links};
}
