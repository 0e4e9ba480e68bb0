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
//     more lists side by side; dense when it is a table of contents rather than prose that refers to
//     other pages: links in a block marked as contents (then marked too), or two or more in a list
//     where they make at least half of its text or begin most of its items (the content as a whole
//     is neither);
//   - next: where the page's "Next" leads (its <link rel=next>, else a link of its bars or navigation
//     marked rel=next or saying "Next" or "→", else the link of access key n), or '';
//   - canonical: the address its <link rel=canonical> gives, or ''.
function () {
    // @include maincontent.js
    // @include pagecontent.js

    const BARS = 'header, footer, [role~=banner i], [role~=contentinfo i], .navheader, .navfooter, .docnav, ' +
                 '[class*=breadcrumb i], [id*=breadcrumb i], [aria-label*=breadcrumb i], .related, .pager, ' +
                 '.pagination, .nav-links, .nav-wrapper, .nav-wide-wrapper';
    const NAVIGATING = '[rel~=prev i], [rel~=next i], [rel~=up i], [rel~=home i], [accesskey]';
    const CONTENTS = 'nav, [role~=navigation i], [class*=toc i], [id*=toc i], [class*=contents i], [id*=contents i]';
    // What marks a table of contents as one (word for word: a "table-contents" is a table's).
    const MARKED_CONTENTS = 'nav, [role~=navigation i], [class~=toc i], [id~=toc i], [class*=toc- i], [class*=-toc i], ' +
                            '[class*=_toc i], [class*=toctree i], [class*=table-of-contents i], [class~=contents i], ' +
                            '[id~=contents i]';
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

    const letters = node => node.textContent.replace(/\s+/g, '').length;
    // Whether an item's text begins in a link.
    const startsWithLink = item => {
        const walker = document.createTreeWalker(item, NodeFilter.SHOW_TEXT,
                                                 {acceptNode: node => node.data.trim() ? NodeFilter.FILTER_ACCEPT
                                                                                       : NodeFilter.FILTER_SKIP});
        return walker.nextNode()?.parentElement.closest('a[href]') != null;
    };
    const isContents = (element, inside) => {
        if (!element.matches(LISTS))
            return false;
        if (inside.reduce((sum, link) => sum + letters(link), 0) * 2 >= letters(element))
            return true;
        const items = [...element.children].filter(item => item.matches('li, dt'));
        return items.length >= 2 && items.filter(startsWithLink).length >= items.length * 0.8;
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
        const block = (element, main, whole = false) => {
            const inside = [...element.querySelectorAll('a[href], area[href]')].filter(isLink);
            if (inside.length === 0)
                return;
            const marked = !whole && element.matches(MARKED_CONTENTS);
            blocks.push({first: index.get(inside[0]), end: index.get(inside[inside.length - 1]) + 1, main,
                         dense: !whole && (marked || (inside.length >= 2 && isContents(element, inside))), marked});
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
        if (listed.length === 0)
            block(content, true, true);
        for (const element of listed)
            block(element, true);
        const holders = new Set(lists.map(list => list.parentElement).filter(
            parent => parent !== body && [...parent.children].filter(child => child.matches(LISTS)).length >= 2));
        for (const element of new Set([...body.querySelectorAll(CONTENTS), ...lists, ...holders]))
            block(element, false);
    }
    const headLink = rel => document.querySelector(`link[rel~=${rel} i][href]`)?.href ?? '';
    const next = () => {
        const own = headLink('next');
        if (own)
            return own;
        const anchors = [...document.querySelectorAll('a[href]')].filter(isLink);
        const saysNext = link => {
            const said = (link.textContent.trim() || link.getAttribute('aria-label') || link.title || '')
                             .replace(/\s+/g, ' ').trim();
            return /^next\b/i.test(said) || /^[→›»]+$|^>>?$/.test(said) || /\s[→›»]$/.test(said);
        };
        const navigating = link => inBar(link) || link.closest('nav, [role~=navigation i]');
        const found = anchors.find(link => link.matches('[rel~=next i]')) ??
                      anchors.find(link => navigating(link) && saysNext(link)) ??
                      anchors.find(link => link.matches('[accesskey=n i]'));
        return found?.href ?? '';
    };
    return {address: document.URL, links, inBar: bars, blocks, next: next(), canonical: headLink('canonical')};
}
