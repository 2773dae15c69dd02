<?php
// The patterns' misreadings of real code beside what PHP's tokens read, each marked with its reason.
namespace MediaWiki\Revision;

use Wikimedia\Assert\Assert;
use function wfDebug;
use const NS_MAIN;

require_once __DIR__ . '/Defines.php';
$autoload = [ 'A' => 'include/A.php', "require B" => 1 ];
define( 'MW_LOOSE', 1 );

trait Counting {
	private static int $count = 0, $total;
	public function bump(): int { return ++self::$count; }
}

/**
 * A class whose body holds a lone brace in a string: '/a:\d+:{/'
 */
class SlotRecord extends RecordBase implements \Countable, Serializable {
	use Counting;
	public const HISTORY_MAPPINGS = [ 'a' => 1 ];
	protected const VERSION = 2, OLD = 1;
	protected $undo = 0, $undoafter = 0;
	public ?string $role = null;
	private $pattern = '/a:\d+:{/';

	public function __construct( private Assert $assert, public readonly int $id = 0 ) {
		//if ( $x ) {
		$this->requireOnlyOneParameter( $id );
		$f = function () use ( $id ) { return $id; };
		$g = fn( $x ) => $x * 2;
		$h = new class( $id ) extends Base { public function inner() {} };
		echo "?> not the end {$this->role} ${id}";
	}

	final public static function &newFromArray( array $data, ?RevisionRecord $rev = null ): static {
		return new static();
	}

	public function list(): void {}
	abstract protected function count(): int;
}

enum Suit: string implements HasLabel {
	case Hearts = 'H';
	case Spades = 'S';
	const Wild = self::Spades;
	public function label(): string { return ucfirst( $this->name ); }
}

enum Status {
	case Active;
}

if ( !function_exists( 'wfLegacy' ) ) {
	function wfLegacy( $a, ...$rest ) {
		function wfInner() {}
	}
}

$html = <<<HTML
  <div>{$x} class Fake { function no() {} }</div>
  HTML;
echo 'done';
