# An inventory and order system: products, stock movements, orders that are
# validated and partly fulfilled, back orders, and a restocking report.
from collections import namedtuple, OrderedDict, deque

Product = namedtuple('Product', 'sku name price_cents reorder_level')
OrderLine = namedtuple('OrderLine', 'sku qty')


class StockError(Exception):
    def __init__(self, sku, wanted, available):
        super().__init__(sku, wanted, available)
        self.sku, self.wanted, self.available = sku, wanted, available

    def __str__(self):
        return '%s: wanted %d, only %d' % (self.sku, self.wanted, self.available)


class UnknownProduct(KeyError):
    pass


class Warehouse:
    def __init__(self):
        self.catalog = {}
        self.stock = {}
        self.moves = []
        self.backorders = deque((), 20)

    def add_product(self, product, qty=0):
        self.catalog[product.sku] = product
        self.stock[product.sku] = qty

    def product(self, sku):
        try:
            return self.catalog[sku]
        except KeyError:
            raise UnknownProduct(sku) from None

    def receive(self, sku, qty):
        self.product(sku)
        self.stock[sku] += qty
        self.moves.append(('in', sku, qty))
        while self.backorders and self.backorders[0].sku == sku and self.stock[sku] >= self.backorders[0].qty:
            line = self.backorders.popleft()
            self.take(line.sku, line.qty)
            self.moves.append(('backorder filled', sku, line.qty))

    def take(self, sku, qty):
        have = self.stock[sku]
        if qty > have:
            raise StockError(sku, qty, have)
        self.stock[sku] = have - qty
        self.moves.append(('out', sku, qty))

    def place_order(self, lines):
        total = 0
        shipped = []
        for line in lines:
            p = self.product(line.sku)
            if line.qty <= 0:
                raise ValueError('bad quantity %d for %s' % (line.qty, line.sku))
            try:
                self.take(line.sku, line.qty)
            except StockError as e:
                if e.available:
                    self.take(line.sku, e.available)
                    shipped.append(OrderLine(line.sku, e.available))
                    total += e.available * p.price_cents
                self.backorders.append(OrderLine(line.sku, line.qty - e.available))
            else:
                shipped.append(line)
                total += line.qty * p.price_cents
        return shipped, total

    def needs_reorder(self):
        return sorted(sku for sku, q in self.stock.items() if q <= self.catalog[sku].reorder_level)

    def value(self):
        return sum(self.catalog[s].price_cents * q for s, q in self.stock.items())


w = Warehouse()
for p, q in [(Product('A100', 'bolt', 25, 50), 200), (Product('B200', 'nut', 10, 100), 150),
             (Product('C300', 'gear', 1500, 2), 5), (Product('D400', 'belt', 899, 3), 0)]:
    w.add_product(p, q)
print(w.product('C300'), w.product('C300').name, w.value())

orders = [
    [OrderLine('A100', 120), OrderLine('B200', 100)],
    [OrderLine('C300', 7), OrderLine('A100', 10)],
    [OrderLine('D400', 2)],
    [OrderLine('Z999', 1)],
    [OrderLine('B200', 0)],
    [OrderLine('B200', 60)],
]
for i, order in enumerate(orders, 1):
    try:
        shipped, total = w.place_order(order)
        print('order %d: shipped %s total %d.%02d' % (i, [(s.sku, s.qty) for s in shipped], total // 100, total % 100))
    except UnknownProduct as e:
        print('order %d: unknown product %s' % (i, e.args[0]))
    except ValueError as e:
        print('order %d: %s' % (i, e))
print('backorders', list(w.backorders))
print('reorder', w.needs_reorder())
w.receive('C300', 1)
w.receive('C300', 3)
w.receive('D400', 5)
w.receive('B200', 5)
print('backorders', list(w.backorders), 'stock', sorted(w.stock.items()))
try:
    w.take('A100', 1000)
except StockError as e:
    print('StockError', e, e.args)
summary = OrderedDict()
for kind, sku, qty in w.moves:
    summary.setdefault(kind, []).append(qty)
for kind, qtys in summary.items():
    print('%-17s n=%d total=%d' % (kind, len(qtys), sum(qtys)))
print(w.value(), tuple(w.catalog['A100']), w.catalog['A100'][2:], len(w.catalog['B200']))
print(isinstance(UnknownProduct('x'), KeyError), OrderLine('A', 1) == ('A', 1), OrderLine(qty=2, sku='B'))
