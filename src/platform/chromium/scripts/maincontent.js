    // The page's main content as the page marks it: the one <main> element, or the one element with
    // role="main", that is rendered; when there is none or more than one, the one <article> that is
    // rendered; null when the page marks none.
    const markedMainContent = body => {
        const HTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';
        const rendered = element => element.checkVisibility();
        const onlyOne = elements => elements.length === 1 ? elements[0] : null;
        const mains = [...body.querySelectorAll('main, [role]')].filter(element =>
            (element.localName === 'main' && element.namespaceURI === HTML_NAMESPACE ||
             (element.getAttribute('role') ?? '').trim().split(/\s+/)[0].toLowerCase() === 'main') &&
            rendered(element));
        const articles = [...body.querySelectorAll('article')].filter(element =>
            element.namespaceURI === HTML_NAMESPACE && rendered(element));
        return onlyOne(mains) ?? onlyOne(articles);
    };
