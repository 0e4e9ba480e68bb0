    // Where the main content of a page that marks none is: the element of the live body that holds
    // what an article reader (Mozilla's Readability, as in Firefox's Reader View) takes for the page's
    // text; null when the reader finds none, or none narrower than the body.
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
        return holder && holder !== body && body.contains(holder) ? holder : null;
    };
