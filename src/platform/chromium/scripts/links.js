// Where the page's links lead: the href of every HTML <a> and <area> element that has one, of the
// document and of its open shadow trees, as the page resolves it, in document order; and the
// document's own address. With them, what tells a table of contents from the site's bars:
//   - inBar: for each link, whether it stands in a bar that a site repeats on its pages (a header
//     or footer outside the main content, Prev/Next and Up links, breadcrumbs, pagers);
//   - blocks: the parts of the page that may hold its contents, each as the links it holds
//     ([first, end) of links): the lists of its content but those of its landmarks (main: true, in
//     document order; the content as a whole when it holds none), the content being what the page
//     marks as its main content, else where its own text is (pagecontent.js); its navigation, its
//     tables of contents, its lists (the outermost of nested ones) and the elements that hold two or
//     more lists side by side.
function () {
    // @include maincontent.js
    // @include pagecontent.js

    const BARS = 'header, footer, [role~=banner i], [role~=contentinfo i], .navheader, .navfooter, .docnav, ' +
                 '[class*=breadcrumb i], [id*=breadcrumb i], [aria-label*=breadcrumb i], .related, .pager, ' +
                 '.pagination, .nav-links, .nav-wrapper, .nav-wide-wrapper';
    const NAVIGATING = '[rel~=prev i], [rel~=next i], [rel~=up i], [rel~=home i], [accesskey]';
    const CONTENTS = 'nav, [role~=navigation i], [class*=toc i], [id*=toc i], [class*=contents i], [id*=contents i]';
    const LISTS = 'ul, ol, dl';
    const inBar = link => {
        if (link.matches(NAVIGATING))
            return true;
        const bar = link.closest(BARS);
        if (!bar)
            return false;
        // A header or footer of the main content or of an article is its own.
        const sectioning = bar.localName === 'header' || bar.localName === 'footer';
        return !sectioning || !bar.closest('main, article, [role~=main i]');
    };

    const isLink = element => (element.localName === 'a' || element.localName === 'area') &&
                              element.hasAttribute('href') && element.namespaceURI === 'http://www.w3.org/1999/xhtml';
    const links = [];
    const bars = [];
    const walk = root => {
        for (const element of root.querySelectorAll('*')) {
            if (isLink(element)) {
                links.push(element.href);
                bars.push(inBar(element));
            }
            if (element.shadowRoot)
                walk(element.shadowRoot);
        }
    };
    walk(document);

    const body = document.body;
    const blocks = [];
    const ownLinks = [...document.querySelectorAll('a[href], area[href]')].filter(isLink);
    // Shadow trees put links of their own between the document's: blocks are told only where there
    // are none. The links an element holds stand one after another.
    if (body && ownLinks.length === links.length) {
        const index = new Map(ownLinks.map((link, i) => [link, i]));
        const block = (element, main) => {
            const inside = [...element.querySelectorAll('a[href], area[href]')].filter(isLink);
            if (inside.length > 0)
                blocks.push({first: index.get(inside[0]), end: index.get(inside[inside.length - 1]) + 1, main});
        };
        const lists = [...body.querySelectorAll(LISTS)].filter(list => !list.parentElement.closest(LISTS));
        // The lists of the content, but those of the site's landmarks in it (its menus, header, footer).
        const content = markedMainContent(body) ?? contentWay(body).content;
        const inLandmark = list => {
            for (let at = list; at !== content; at = at.parentElement) {
                if (isLandmark(at))
                    return true;
            }
            return false;
        };
        const listed = lists.filter(list => content.contains(list) && !inLandmark(list));
        for (const element of listed.length > 0 ? listed : [content])
            block(element, true);
        const holders = new Set(lists.map(list => list.parentElement).filter(
            parent => parent !== body && [...parent.children].filter(child => child.matches(LISTS)).length >= 2));
        for (const element of new Set([...body.querySelectorAll(CONTENTS), ...lists, ...holders]))
            block(element, false);
    }
    return {address: document.URL, links, inBar: bars, blocks};
}
