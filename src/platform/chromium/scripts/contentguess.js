    // Where the main content of a page that marks none is: the element of the live body that holds
    // what an article reader (Mozilla's Readability, as in Firefox's Reader View) takes for the page's
    // text, and what the reader leaves out of the article (share bars, related links, newsletter boxes,
    // comments) in an element that holds it, as {holder, leftOutOf(element)}; null when the reader finds
    // none, or none narrower than the body.
    //
    // The reader runs on a copy of the document, so the page is only read; each element of the copy
    // carries its place among the body's elements, and the elements that the reader keeps lead back
    // to the page's own.
    const guessedMainContent = body => {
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
        // What the reader left out of an element that holds the holder: each outermost element that holds
        // nothing it kept, nor the page's title heading (which the reader keeps apart), and whose text is not
        // in the article (the reader puts some text in elements of its own: a <div> of text becomes a <p>).
        const articleText = textOf(kept.body);
        const inArticle = element => {
            const text = textOf(element);
            return text.length >= 20 && articleText.includes(text);
        };
        const keptElements = [...kept.querySelectorAll('[' + INDEX + ']')]
                                 .map(element => elements[Number(element.getAttribute(INDEX))])
                                 .filter(element => element && holder.contains(element));
        const leftOutOf = container => {
            if (!container.contains(holder))
                return [];
            const holding = new Set();
            for (const element of [...keptElements, ...container.querySelectorAll('h1')]) {
                for (let at = element; at && at !== container && !holding.has(at); at = at.parentElement)
                    holding.add(at);
            }
            const leftOut = [];
            const walk = element => {
                for (const child of element.children) {
                    if (holding.has(child))
                        walk(child);
                    else if (child.localName !== 'script' && child.localName !== 'style' && !inArticle(child))
                        leftOut.push(child);
                }
            };
            walk(container);
            return leftOut;
        };
        return {holder, leftOutOf};
    };
