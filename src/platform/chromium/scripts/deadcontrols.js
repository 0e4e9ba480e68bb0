    // Part of the page's read (bodymarkup.js), for a book: a file that runs no script, read on paper
    // or an e-reader, where the page's controls do nothing. Buttons, switches, search boxes and the
    // other form controls go, their pictures with them; what they say stays where they were when it
    // is more than a control's label (an accordion's question, a checked box of a task list).
    // Links stay, whatever they look like. withoutControls(tree) changes a copied tree, and says
    // whether it changed anything.
    const withoutControls = tree => {
        const words = element => textOf(element).split(' ').filter(word => /[\p{L}\p{N}]/u.test(word)).length;
        const isLabel = element => words(element) <= 3;
        const replaceWith = (element, text) => {
            element.replaceWith(element.ownerDocument.createTextNode(text));
        };
        const TEXT = new Set(['text', 'email', 'url', 'tel', 'number', 'date', 'time', 'datetime-local', 'month',
                              'week']);
        const controls = [...tree.querySelectorAll('button, input, select, textarea, [role=button]:not(a[href]), ' +
                                                   '[role=switch], [role=checkbox]:not(input)')]
                             .filter(control => !control.closest('svg'));
        const ids = new Set(controls.map(control => control.id).filter(id => id));
        const labels = new Set([...tree.querySelectorAll('label')].filter(label => ids.has(label.htmlFor)));
        for (const control of controls) {
            const label = control.closest('label');
            if (label)
                labels.add(label);
        }
        for (const control of controls) {
            if (!tree.contains(control)) // in a control that went before
                continue;
            const type = control.localName === 'input' ? (control.getAttribute('type') || 'text').toLowerCase() : '';
            // A box shown checked or not (a task list's, disabled); one hidden for a toggle of the
            // site's own goes.
            if ((type === 'checkbox' || type === 'radio') && control.hasAttribute('disabled')) {
                const checked = control.hasAttribute('checked');
                replaceWith(control, type === 'checkbox' ? (checked ? '\u2611 ' : '\u2610 ') : (checked ? '\u25c9 ' : '\u25cb '));
            } else if (TEXT.has(type) && control.getAttribute('value')) {
                replaceWith(control, control.getAttribute('value'));
            } else if (control.localName === 'textarea' && textOf(control)) {
                const text = control.ownerDocument.createElement('pre');
                text.textContent = control.textContent;
                control.replaceWith(text);
            } else if (control.localName !== 'input' && control.localName !== 'select' && !isLabel(control)) {
                control.replaceWith(...control.childNodes);
            } else {
                control.remove();
            }
        }
        // A label of a control that went, and a search form or box left with no more than a label.
        for (const label of labels) {
            if (isLabel(label) && !label.querySelector('a[href], img'))
                label.remove();
        }
        const forms = [...tree.querySelectorAll('form, [role=search], search')].filter(
            holder => isLabel(holder) && !holder.querySelector('a[href], img, svg'));
        forms.forEach(holder => holder.remove());
        return controls.length > 0 || forms.length > 0;
    };
